/*
 * Typed accessors of Value. Each one checks the active alternative and throws TypeError naming the
 * wanted and the actual kind; as_number also accepts an integer.
 */
#include "core/value.hpp"

#include "core/errors.hpp"

namespace vantor {

namespace {
// Being [[noreturn]] lets each accessor go on to std::get after the check without a separate
// return path.
[[noreturn]] void wrong_kind(const Value& v, const char* wanted) {
    throw TypeError(
        std::vector<std::string>{"expected a value of kind ", wanted, ", got ", v.kind_name()});
}
}  // namespace

bool Value::as_bool() const {
    if (!is_bool()) wrong_kind(*this, "bool");
    return std::get<bool>(v_);
}

std::int64_t Value::as_int() const {
    if (!is_int()) wrong_kind(*this, "int");
    return std::get<std::int64_t>(v_);
}

double Value::as_number() const {
    // Example: Value(3).as_number() gives 3.0; integers beyond 2^53 may round to the nearest
    // double.
    if (is_int()) return static_cast<double>(std::get<std::int64_t>(v_));
    if (!is_real()) wrong_kind(*this, "number");
    return std::get<double>(v_);
}

const std::string& Value::as_string() const {
    if (!is_string()) wrong_kind(*this, "text");
    return std::get<std::string>(v_);
}

const ValueList& Value::as_list() const {
    if (!is_list()) wrong_kind(*this, "list");
    return std::get<ValueList>(v_);
}

const ValueDict& Value::as_dict() const {
    if (!is_dict()) wrong_kind(*this, "dict");
    return std::get<ValueDict>(v_);
}

const char* Value::kind_name() const {
    // Ordered as the alternatives of Storage, since index() picks the name, so a new alternative
    // needs its name at the same place.
    static constexpr const char* names[] = {"none", "bool", "int", "real", "text", "list", "dict"};
    return names[v_.index()];
}

}  // namespace vantor
