#pragma once
// The editor of mode_controller.json: "modes" (mode name to its set of event names),
// "iteration_order" (mode name to the mode that follows it) and "current_mode". Arrays load
// as sets.

#include <string_view>

#include "tools/json_editors/json_editor.hpp"

namespace vantor {

class ModeEditor : public JSONEditor {
  public:
    ModeEditor();

    // Removes the mode that "modes/<name>" names, with its own "iteration_order" entry. A mode
    // that does not exist is ignored. Refused (Error): a path not beginning with "modes", a
    // path of one or of three or more elements, the current mode, and a mode that another
    // mode's "iteration_order" entry names.
    void remove(std::string_view path);
    // Adds the mode `value` with no events under "modes" (an existing one is emptied).
    // Refused: a path other than a single element beginning with "modes" (Error), a name that
    // is not text (TypeError) or one that would not stay text when stored (ValueError).
    void add(std::string_view path, const Json& value);
};

}  // namespace vantor
