#pragma once
// The eye-gaze modality: one body part, "eye", with the primitives "gaze" and "nose3d". It has
// no one-time set-up: every module object's detector loads all five networks when it is built.

#include "core/module.hpp"

namespace vantor {

class EyeModule : public Module {
  public:
    static ModuleType& module_type();

    EyeModule();
};

}  // namespace vantor
