#pragma once
// The editor of config.json, with the two queries that select the activated extremity triggers
// or the activated states of the current exercise mode's activated exercises.

#include <string>
#include <string_view>
#include <vector>

#include "tools/json_editors/json_editor.hpp"

namespace vantor {

class ConfigEditor : public JSONEditor {
  public:
    ConfigEditor();

    // "extremity_triggers": the activated members of "body_gestures/extremity_triggers".
    // Any other text: the activated states of the activated exercises under
    // "body_gestures/exercises/<modules/body/mode>". Names in stored order; a state name that
    // two exercises select is listed twice.
    std::vector<std::string> get_activated_gesture_names(std::string_view gesture_type) const;
    // The same selection as an object of name to entry; a name selected twice keeps its first
    // place and the entry selected last.
    Json get_activated_gestures(std::string_view gesture_type) const;

  private:
    std::vector<std::pair<std::string, Json>> select(std::string_view gesture_type) const;
};

}  // namespace vantor
