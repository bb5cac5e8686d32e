/*
 * Validates an element's named arguments once, in the constructor, then serves typed reads of them
 * by name. The constructor rejects unknown names, repeated names and missing required names. Each
 * reader afterwards looks the name up with find() and reports a value of the wrong kind through
 * wrong(), which always throws. The arguments are held by reference, so the DisplayArgs passed in
 * must outlive the checker.
 */
#include "tools/display_elements/element_args.hpp"

#include <algorithm>

#include "core/errors.hpp"

namespace vantor {

namespace {
const Value& none_value() {
    // One shared none value, so value() can return a reference for a left-out parameter.
    static const Value none;
    return none;
}
}  // namespace

ElementArgs::ElementArgs(const DisplayArgs& args, std::string_view function,
                         std::initializer_list<Param> params)
    : args_(args), function_(function) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i].first;
        // Unknown names are reported before duplicates: a name that is both unknown and repeated
        // fails as unexpected.
        const bool known = std::any_of(params.begin(), params.end(),
                                       [&](const Param& p) { return p.name == name; });
        if (!known) {
            throw TypeError(std::vector<std::string>{
                function_, "() got an unexpected keyword argument '", name, "'"});
        }
        // Compares only with earlier arguments, so a repeat is reported at its second occurrence.
        for (std::size_t j = 0; j < i; ++j) {
            if (args[j].first == name) {
                throw TypeError(std::vector<std::string>{
                    function_, "() got multiple values for argument '", name, "'"});
            }
        }
    }
    for (const Param& p : params) {
        // Required means present under that name; a present argument whose value is none still
        // counts.
        if (p.required && find(p.name) == nullptr) {
            throw TypeError(std::vector<std::string>{function_, "() missing required argument: '",
                                                     std::string(p.name), "'"});
        }
    }
}

const DisplayArg* ElementArgs::find(std::string_view name) const {
    for (const auto& [key, arg] : args_) {
        if (key == name) return &arg;
    }
    return nullptr;
}

void ElementArgs::wrong(std::string_view name, std::string_view expected) const {
    throw TypeError(std::vector<std::string>{function_, "() argument '", std::string(name),
                                             "' must be ", std::string(expected)});
}

const Value& ElementArgs::value(std::string_view name) const {
    const DisplayArg* arg = find(name);
    if (arg == nullptr) return none_value();
    const Value* v = std::get_if<Value>(arg);
    // wrong() never returns, so the dereference below is reached only for a plain value.
    if (v == nullptr) wrong(name, "a plain value");
    return *v;
}

const ButtonList& ElementArgs::buttons(std::string_view name) const {
    const DisplayArg* arg = find(name);
    const ButtonList* list = arg ? std::get_if<ButtonList>(arg) : nullptr;
    // Unlike value(), a left-out list gets no default and fails here.
    if (list == nullptr) wrong(name, "a list of keys");
    for (const auto& key : *list) {
        if (!key) wrong(name, "a list of keys without empty entries");
    }
    return *list;
}

const ButtonSet& ElementArgs::button_set(std::string_view name) const {
    const DisplayArg* arg = find(name);
    const ButtonSet* set = arg ? std::get_if<ButtonSet>(arg) : nullptr;
    if (set == nullptr) wrong(name, "a set of keys");
    return *set;
}

std::optional<double> ElementArgs::optional_number(std::string_view name) const {
    // A left-out parameter and an explicit none both give no value.
    const Value& v = value(name);
    if (v.is_none()) return std::nullopt;
    if (!v.is_number()) wrong(name, "a number or no value");
    return v.as_number();
}

double ElementArgs::number(std::string_view name) const {
    const Value& v = value(name);
    // A left-out parameter reads as none and so fails as not a number.
    if (!v.is_number()) wrong(name, "a number");
    return v.as_number();
}

std::int64_t ElementArgs::integer(std::string_view name) const {
    const Value& v = value(name);
    if (!v.is_int()) wrong(name, "an integer");
    return v.as_int();
}

bool ElementArgs::boolean(std::string_view name) const {
    const Value& v = value(name);
    if (!v.is_bool()) wrong(name, "true or false");
    return v.as_bool();
}

std::optional<std::string> ElementArgs::optional_text(std::string_view name) const {
    const Value& v = value(name);
    if (v.is_none()) return std::nullopt;
    if (!v.is_string()) wrong(name, "a text or no value");
    return v.as_string();
}

std::optional<std::vector<double>> ElementArgs::optional_numbers(std::string_view name) const {
    const Value& v = value(name);
    if (v.is_none()) return std::nullopt;
    if (!v.is_list()) wrong(name, "a list of numbers or no value");
    for (const Value& item : v.as_list()) {
        if (!item.is_number()) wrong(name, "a list of numbers or no value");
    }
    // numbers_of re-reads the list checked above into doubles.
    return numbers_of(v, name);
}

std::vector<std::vector<double>> ElementArgs::number_lists(std::string_view name) const {
    const Value& v = value(name);
    // Only a left-out parameter gives an empty list; an explicit none reaches the next check and
    // fails.
    if (v.is_none() && find(name) == nullptr) return {};
    if (!v.is_list()) wrong(name, "a list of points");
    std::vector<std::vector<double>> out;
    for (const Value& item : v.as_list()) {
        if (!item.is_list()) wrong(name, "a list of points");
        for (const Value& c : item.as_list()) {
            if (!c.is_number()) wrong(name, "a list of points");
        }
        // Point lengths are not checked, so an empty or one-number point is kept as it is.
        out.push_back(numbers_of(item, name));
    }
    return out;
}

std::vector<double> numbers_of(const Value& value, std::string_view what) {
    // `what` opens the message; the readers above pass the parameter name.
    if (!value.is_list()) {
        throw TypeError(std::vector<std::string>{std::string(what), " must be a list of numbers"});
    }
    std::vector<double> out;
    for (const Value& item : value.as_list()) {
        if (!item.is_number()) {
            throw TypeError(
                std::vector<std::string>{std::string(what), " must be a list of numbers"});
        }
        out.push_back(item.as_number());
    }
    return out;
}

}  // namespace vantor
