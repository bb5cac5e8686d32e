#pragma once
// The "args" object of an events.json entry read as keyword arguments of an event's
// constructor: names the event does not take are refused, required ones must be there, and
// every value is checked for its kind. Each error names the event type.

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class EventArgs {
  public:
    // `args` may be null (an entry without arguments) or an object; anything else, or a name
    // outside `accepted`, is a TypeError.
    EventArgs(std::string event_name, const nlohmann::ordered_json& args,
              std::initializer_list<std::string_view> accepted);

    bool has(std::string_view name) const;

    // Required arguments: missing is a TypeError "<event>() missing required argument <name>".
    std::string text(std::string_view name) const;
    const nlohmann::ordered_json& object(std::string_view name) const;

    // Optional arguments: the default when absent. A JSON null counts as "no value".
    std::optional<std::int64_t> optional_int(std::string_view name) const;
    std::int64_t int_or(std::string_view name, std::int64_t fallback) const;
    bool bool_or(std::string_view name, bool fallback) const;
    std::vector<std::string> text_list_or(std::string_view name,
                                          std::vector<std::string> fallback) const;

    // "<event>() argument <name> must be <kind>".
    [[noreturn]] void wrong_kind(std::string_view name, std::string_view kind) const;

  private:
    const nlohmann::ordered_json& required(std::string_view name) const;
    const nlohmann::ordered_json* find(std::string_view name) const;

    std::string event_name_;
    nlohmann::ordered_json args_;
};

}  // namespace vantor
