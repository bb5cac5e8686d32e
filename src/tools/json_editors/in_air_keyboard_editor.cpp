/*
 * Binds the base editor to in_air_keyboard.json, leaving arrays unconverted.
 */
#include "tools/json_editors/in_air_keyboard_editor.hpp"

namespace vantor {

InAirKeyboardEditor::InAirKeyboardEditor() : JSONEditor("in_air_keyboard.json") {}

}  // namespace vantor
