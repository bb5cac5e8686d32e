#pragma once
// Turns gesture names into live gestures of the model: finds each name in gestures.json,
// creates the module it belongs to when the model lacks it, and adds the gesture with its
// required primitive states. The only place where module objects are made, so a modality's
// detectors load only when a mode first needs one of its gestures.
//
// Runs on the frame thread only; its tables do not change after construction.

#include <string>
#include <unordered_set>

#include "core/model.hpp"
#include "module_table.hpp"
#include "tools/json_editors/gesture_editor.hpp"

namespace vantor {

class GestureLoader {
  public:
    // Reads gestures.json of the data folder (FileNotFoundError "Missing data file: <path>").
    GestureLoader();

    // Adds every named gesture that gestures.json defines, creating modules as needed. A name
    // no section holds is passed over. A name that several sections hold goes to the first
    // section in file order only, with a printed warning: a module made for the others would
    // hold no gesture and never be dropped. KeyError naming the section for a section that is
    // no module name; failures of module creation or of the model pass through, leaving what
    // was added before them in the model.
    void add_gestures_to_model(Model& model, const std::unordered_set<std::string>& gesture_names);

  private:
    GestureSections gestures_;
    ModuleTable modules_;
};

}  // namespace vantor
