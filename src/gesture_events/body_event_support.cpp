/*
 * Holds the checked setting reads and small helpers that the body events share. Each reader throws
 * a KeyError or TypeError that carries the full key path, so a bad setting is reported with its
 * path.
 */
#include "gesture_events/body_event_support.hpp"

#include <iostream>
#include <vector>

#include "core/errors.hpp"
#include "platform/scan_key_names.hpp"
#include "tools/config.hpp"

namespace vantor::body_events {

std::string path_element(std::string_view event, std::string_view argument, std::string value) {
    // An empty name or one with a '/' is refused before it is joined into a settings path.
    if (value.empty() || value.find('/') != std::string::npos) {
        throw ValueError(std::vector<std::string>{std::string(event), "() argument ",
                                                  std::string(argument),
                                                  " must be a name without '/'"});
    }
    return value;
}

nlohmann::ordered_json object_setting(const std::string& path) {
    // get_data returns a copy, so the caller owns the object it gets back.
    auto value = Config::instance().get_data(path);
    if (!value.is_object()) {
        throw TypeError(std::vector<std::string>{"Setting \"", path, "\" must be an object"});
    }
    return value;
}

const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const std::string& path,
                                     const std::string& name) {
    const auto it = object.find(name);
    if (it == object.end()) {
        throw KeyError(std::vector<std::string>{"Setting \"", path, "/", name, "\" is missing"});
    }
    return *it;
}

std::string text_member(const nlohmann::ordered_json& object, const std::string& path,
                        const std::string& name) {
    const auto& value = member(object, path, name);
    if (!value.is_string()) {
        throw TypeError(
            std::vector<std::string>{"Setting \"", path, "/", name, "\" must be a text"});
    }
    return value.get<std::string>();
}

std::optional<std::string> key_member(const nlohmann::ordered_json& object, const std::string& path,
                                      const std::string& name) {
    const auto& value = member(object, path, name);
    // Null is checked before the kind, so null means "no key" and is not a type error.
    if (value.is_null()) return std::nullopt;
    if (!value.is_string()) {
        throw TypeError(std::vector<std::string>{"Setting \"", path, "/", name,
                                                 "\" must be a key name or null"});
    }
    return value.get<std::string>();
}

void warn_if_unknown_key(const std::string& path, const std::optional<std::string>& key) {
    // Nothing is printed when there is no key or when the key is known.
    if (!key || platform::is_scan_key_name(*key)) return;
    std::cout << "Warning: setting \"" << path << "\" names the key \"" << *key
              << "\", which the scan-code key output does not know; it will send nothing"
              << std::endl;
}

Value key_value(const std::optional<std::string>& key) {
    // An empty Value stands for "no key" in the trigger's arguments.
    if (!key) return Value();
    return Value(*key);
}

std::string extremity_name(const std::string& gesture) {
    // Only the length of the ending is cut, not checked: "left_hand_extremity" (19 chars) gives
    // "left_hand", and a name of 10 chars or fewer gives an empty string.
    constexpr std::size_t kSuffix = 10;  // "_extremity"
    return gesture.size() > kSuffix ? gesture.substr(0, gesture.size() - kSuffix) : std::string();
}

void select_exercise_mode(const std::string& mode) {
    Config::instance().get_editor().update("modules/body/mode", nlohmann::ordered_json(mode));
}

}  // namespace vantor::body_events
