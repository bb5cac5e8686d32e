#pragma once
// The editor of in_air_keyboard.json: the keyboard "layouts", the "holdable_special_keys" and
// the "keys". Arrays stay arrays.

#include "tools/json_editors/json_editor.hpp"

namespace vantor {

class InAirKeyboardEditor : public JSONEditor {
  public:
    InAirKeyboardEditor();
};

}  // namespace vantor
