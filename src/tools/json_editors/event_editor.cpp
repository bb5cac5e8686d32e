/*
 * Edits events.json with arrays loaded as tuples. An event must hold exactly the five required
 * attributes and a text name; entries are added through add_named_entry and removed under the base
 * editor's write lock.
 */
#include "tools/json_editors/event_editor.hpp"

#include <algorithm>

#include "core/errors.hpp"

namespace vantor {

EventEditor::EventEditor() : JSONEditor("events.json", false, "tuple") {}

std::string EventEditor::validate_event(const Json& event) {
    if (!event.is_object()) throw TypeError("Events must be of type dict");
    for (const auto& [key, value] : event.items()) {
        if (std::find(REQUIRED_ATTRS.begin(), REQUIRED_ATTRS.end(), key) == REQUIRED_ATTRS.end())
            throw KeyError(std::vector<std::string>{"Invalid event attribute: ", key});
    }
    // Every key was already found among the allowed ones and object keys are unique, so a smaller
    // size means one is missing.
    if (event.size() != REQUIRED_ATTRS.size()) throw KeyError("Missing event attribute");
    const Json& name = event.at("name");
    if (!name.is_string())
        throw TypeError(std::vector<std::string>{"The event attribute name must be text, not ",
                                                 type_name(name)});
    return name.get<std::string>();
}

void EventEditor::add(std::string_view path, const Json& event) {
    add_named_entry(path, event, &validate_event);
}

void EventEditor::remove(std::string_view path) {
    const auto keys = split_path(path);
    with_write([&](Json& doc) { _traverse_json(doc, keys).erase(keys.back()); });
}

}  // namespace vantor
