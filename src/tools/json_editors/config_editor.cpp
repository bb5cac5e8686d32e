/*
 * Selects the activated entries of config.json: the members of the extremity triggers, or for any
 * other kind the activated states of each activated exercise under the current body mode. select
 * walks the document under the editor's exclusive lock and returns name and entry pairs in stored
 * order; the two public queries reshape that list into names or into an object. Missing keys raise
 * KeyError and wrong shapes TypeError, each naming the path.
 */
#include "tools/json_editors/config_editor.hpp"

#include "core/errors.hpp"

namespace vantor {

namespace {

using Json = JSONEditor::Json;

const Json& object_at(const Json& node, const std::string& where) {
    if (!node.is_object())
        throw TypeError(std::vector<std::string>{where, " must be a JSON object"});
    return node;
}

// The entry must be an object holding a boolean activated member; a missing or non-boolean member
// is an error, not false.
bool is_activated(const Json& entry, const std::string& where) {
    object_at(entry, where);
    const auto it = entry.find("activated");
    if (it == entry.end())
        throw KeyError(std::vector<std::string>{"Missing key ", "activated", " in ", where});
    if (!it->is_boolean())
        throw TypeError(std::vector<std::string>{where, "/activated must be true or false"});
    return it->get<bool>();
}

}  // namespace

ConfigEditor::ConfigEditor() : JSONEditor("config.json") {}

std::vector<std::pair<std::string, Json>> ConfigEditor::select(
    std::string_view gesture_type) const {
    // Both the mode and its exercises are read under one lock, so a mode written in between
    // cannot pair with the other mode's exercises.
    return with_exclusive([&](const Json& doc) {
        const auto value_at = [&doc](const std::string& path) -> const Json& {
            const auto keys = split_path(path);
            // _traverse_json has already checked that the last key exists, so at finds it.
            return _traverse_json(doc, keys).at(keys.back());
        };
        std::vector<std::pair<std::string, Json>> selected;
        if (gesture_type == "extremity_triggers") {
            const std::string where = "body_gestures/extremity_triggers";
            for (const auto& [name, entry] : object_at(value_at(where), where).items())
                if (is_activated(entry, where + "/" + name)) selected.emplace_back(name, entry);
            return selected;
        }
        const Json& mode = value_at("modules/body/mode");
        if (!mode.is_string()) throw TypeError("modules/body/mode must be text");
        const std::string where = "body_gestures/exercises/" + mode.get<std::string>();
        for (const auto& [exercise, entry] : object_at(value_at(where), where).items()) {
            const std::string exercise_path = where + "/" + exercise;
            // A deactivated exercise is skipped entirely: its states are not selected, even
            // activated ones, and it need not have a states member.
            if (!is_activated(entry, exercise_path)) continue;
            const auto states = entry.find("states");
            if (states == entry.end())
                throw KeyError(
                    std::vector<std::string>{"Missing key ", "states", " in ", exercise_path});
            const std::string states_path = exercise_path + "/states";
            for (const auto& [state, state_entry] : object_at(*states, states_path).items())
                if (is_activated(state_entry, states_path + "/" + state))
                    selected.emplace_back(state, state_entry);
        }
        return selected;
    });
}

std::vector<std::string> ConfigEditor::get_activated_gesture_names(
    std::string_view gesture_type) const {
    std::vector<std::string> names;
    // select returns its pairs by value, so moving the names out of them leaves nothing else
    // affected.
    for (auto& [name, entry] : select(gesture_type)) names.push_back(std::move(name));
    return names;
}

Json ConfigEditor::get_activated_gestures(std::string_view gesture_type) const {
    Json out = Json::object();
    // Assignment keeps a repeated name in its first place with the last entry.
    for (auto& [name, entry] : select(gesture_type)) out[name] = std::move(entry);
    return out;
}

}  // namespace vantor
