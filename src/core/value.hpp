#pragma once
// The small value type that trigger functions take: events call their triggers with a list of
// these, and the adapters of the handlers check count and kinds.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vantor {

class Value;
using ValueList = std::vector<Value>;
// Insertion-ordered: the order in which the event built it is the order a handler sees.
using ValueDict = std::vector<std::pair<std::string, Value>>;

class Value {
  public:
    using Storage =
        std::variant<std::monostate, bool, std::int64_t, double, std::string, ValueList, ValueDict>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(std::int64_t i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(ValueList l) : v_(std::move(l)) {}
    Value(ValueDict d) : v_(std::move(d)) {}

    bool is_none() const { return std::holds_alternative<std::monostate>(v_); }
    bool is_bool() const { return std::holds_alternative<bool>(v_); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(v_); }
    bool is_real() const { return std::holds_alternative<double>(v_); }
    // An integer or a real.
    bool is_number() const { return is_int() || is_real(); }
    bool is_string() const { return std::holds_alternative<std::string>(v_); }
    bool is_list() const { return std::holds_alternative<ValueList>(v_); }
    bool is_dict() const { return std::holds_alternative<ValueDict>(v_); }

    // Typed access; a wrong kind throws TypeError naming the kinds.
    bool as_bool() const;
    std::int64_t as_int() const;
    double as_number() const;  // an integer widens to a real
    const std::string& as_string() const;
    const ValueList& as_list() const;
    const ValueDict& as_dict() const;

    // "none", "bool", "int", "real", "text", "list" or "dict".
    const char* kind_name() const;

    bool operator==(const Value& other) const = default;

  private:
    Storage v_;
};

// What an event calls when it fires a trigger; an unset trigger is an empty function.
using TriggerFn = std::function<void(const ValueList&)>;

}  // namespace vantor
