#pragma once
// The body modality: one body part, "body", with the extremity hit targets and the exercise
// states. Its one-time set-up loads the pose samples and makes the score smoother that every
// body position shares; later module objects reuse them.

#include "core/module.hpp"

namespace vantor {

class BodyModule : public Module {
  public:
    static ModuleType& module_type();

    BodyModule();
};

}  // namespace vantor
