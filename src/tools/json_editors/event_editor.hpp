#pragma once
// The editor of events.json: one member per event, its entry holding "type", "args",
// "bodypart_names_to_type" and "triggers". Arrays load as fixed sequences.

#include <array>
#include <string>
#include <string_view>

#include "tools/json_editors/json_editor.hpp"

namespace vantor {

class EventEditor : public JSONEditor {
  public:
    // The members of an entry as `add` receives it: the event name travels as "name".
    static constexpr std::array<std::string_view, 5> REQUIRED_ATTRS = {
        "type", "args", "bodypart_names_to_type", "triggers", "name"};

    EventEditor();

    // Validates `event` (an object, or the literal text of one) and stores it without "name"
    // under its name in the object at `path` ("" = the top level), replacing an entry of that
    // name. On failure the document is unchanged.
    void add(std::string_view path, const Json& event);
    // Removes the member that the last element of `path` names (an event, or a deeper member
    // such as one trigger binding). KeyError "JSON path does not exist" when it is missing.
    void remove(std::string_view path);
    // The event's name. TypeError "Events must be of type dict" for a non-object, KeyError
    // "Invalid event attribute: <member>" or "Missing event attribute", TypeError for a name
    // that is not text.
    static std::string validate_event(const Json& event);
};

}  // namespace vantor
