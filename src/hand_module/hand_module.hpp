#pragma once
// The hand modality: up to two hands, "Left" and "Right", each a body part with the hand
// primitives.

#include "core/module.hpp"
#include "hand_module/hand_gesture.hpp"
#include "hand_module/hand_landmark_detector.hpp"
#include "hand_module/hand_position.hpp"

namespace vantor {

class HandModule : public Module {
  public:
    // No one-time set-up: each module object's detector loads its own models.
    static ModuleType& module_type();

    HandModule();
};

}  // namespace vantor
