/*
 * Registers the eye modality: one shared ModuleType names its position, gesture and detector
 * classes and the single tracker "eye", and every EyeModule is built on it.
 */
#include "eye_module/eye_module.hpp"

#include "eye_module/eye_gesture.hpp"
#include "eye_module/eye_landmark_detector.hpp"
#include "eye_module/eye_position.hpp"

namespace vantor {

ModuleType& EyeModule::module_type() {
    // Filled once, on the first call.
    static ModuleType type([] {
        ModuleSettings s;
        s.position_class = position_factory_of<EyePosition>();
        s.gesture_class = gesture_class_of<EyeGesture>();
        s.landmark_detector_class = landmark_detector_class_of<EyeLandmarkDetector>();
        s.tracker_names = {"eye"};
        return s;
    }());
    return type;
}

EyeModule::EyeModule() : Module(module_type()) {}

}  // namespace vantor
