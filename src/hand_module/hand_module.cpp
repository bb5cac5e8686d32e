/*
 * Describes the hand module once, in a function-local static built on the first call: its
 * position, gesture and detector classes and its two tracker names. Every HandModule shares this
 * one description.
 */
#include "hand_module/hand_module.hpp"

namespace vantor {

ModuleType& HandModule::module_type() {
    static ModuleType type([] {
        ModuleSettings s;
        s.position_class = position_factory_of<HandPosition>();
        s.gesture_class = gesture_class_of<HandGesture>();
        s.landmark_detector_class = landmark_detector_class_of<HandLandmarkDetector>();
        s.tracker_names = {"Left", "Right"};
        return s;
    }());
    return type;
}

HandModule::HandModule() : Module(module_type()) {}

}  // namespace vantor
