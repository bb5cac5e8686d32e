/*
 * Checks an event's keyword arguments once, at construction, and then serves typed reads of them.
 * The constructor refuses non-objects and unknown names. Each getter goes through find, which
 * treats a JSON null as absent, and wrong_kind throws a TypeError for a value of the wrong kind.
 */
#include "gesture_events/event_args.hpp"

#include <algorithm>

#include "core/errors.hpp"

namespace vantor {

EventArgs::EventArgs(std::string event_name, const nlohmann::ordered_json& args,
                     std::initializer_list<std::string_view> accepted)
    : event_name_(std::move(event_name)),
      args_(args.is_null() ? nlohmann::ordered_json::object() : args) {
    if (!args_.is_object()) {
        throw TypeError(std::vector<std::string>{event_name_, "() arguments must be an object"});
    }
    for (const auto& [key, value] : args_.items()) {
        // The first name not in `accepted` throws; the check follows the order of the keys in the
        // entry.
        if (std::find(accepted.begin(), accepted.end(), key) == accepted.end()) {
            throw TypeError(std::vector<std::string>{
                event_name_, "() got an unexpected keyword argument ", key});
        }
    }
}

const nlohmann::ordered_json* EventArgs::find(std::string_view name) const {
    const auto it = args_.find(std::string(name));
    // A key set to null counts as absent, so a required argument given as null gives the "missing
    // required argument" error.
    if (it == args_.end() || it->is_null()) return nullptr;
    return &*it;
}

bool EventArgs::has(std::string_view name) const { return find(name) != nullptr; }

const nlohmann::ordered_json& EventArgs::required(std::string_view name) const {
    const auto* v = find(name);
    if (v == nullptr) {
        throw TypeError(std::vector<std::string>{event_name_, "() missing required argument ",
                                                 std::string(name)});
    }
    return *v;
}

void EventArgs::wrong_kind(std::string_view name, std::string_view kind) const {
    throw TypeError(std::vector<std::string>{event_name_, "() argument ", std::string(name),
                                             " must be ", std::string(kind)});
}

std::string EventArgs::text(std::string_view name) const {
    const auto& v = required(name);
    // wrong_kind never returns, so get runs only on a string.
    if (!v.is_string()) wrong_kind(name, "a text");
    return v.get<std::string>();
}

const nlohmann::ordered_json& EventArgs::object(std::string_view name) const {
    const auto& v = required(name);
    if (!v.is_object()) wrong_kind(name, "an object");
    return v;
}

std::optional<std::int64_t> EventArgs::optional_int(std::string_view name) const {
    const auto* v = find(name);
    if (v == nullptr) return std::nullopt;
    // A value written with a decimal point, such as 3.0, is a float in JSON, so it is refused
    // here.
    if (!v->is_number_integer()) wrong_kind(name, "a whole number");
    return v->get<std::int64_t>();
}

std::int64_t EventArgs::int_or(std::string_view name, std::int64_t fallback) const {
    return optional_int(name).value_or(fallback);
}

bool EventArgs::bool_or(std::string_view name, bool fallback) const {
    const auto* v = find(name);
    if (v == nullptr) return fallback;
    if (!v->is_boolean()) wrong_kind(name, "true or false");
    return v->get<bool>();
}

std::vector<std::string> EventArgs::text_list_or(std::string_view name,
                                                 std::vector<std::string> fallback) const {
    const auto* v = find(name);
    // The fallback is used only when the value is absent or null; an empty array gives an empty
    // list.
    if (v == nullptr) return fallback;
    if (!v->is_array()) wrong_kind(name, "a list of texts");
    std::vector<std::string> out;
    for (const auto& item : *v) {
        // One non-text item refuses the whole list.
        if (!item.is_string()) wrong_kind(name, "a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace vantor
