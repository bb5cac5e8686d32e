#pragma once
// The face modality: one body part, "head", with the head primitives.

#include "core/module.hpp"
#include "head_module/head_gesture.hpp"
#include "head_module/head_landmark_detector.hpp"
#include "head_module/head_position.hpp"

namespace vantor {

class HeadModule : public Module {
  public:
    // No one-time set-up: each module object's detector loads its own predictor.
    static ModuleType& module_type();

    HeadModule();
};

}  // namespace vantor
