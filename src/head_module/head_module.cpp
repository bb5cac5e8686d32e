/*
 * Registers the head modality: one shared ModuleType, built on first use, binds the head position,
 * gesture and detector classes to the single tracker "head".
 */
#include "head_module/head_module.hpp"

namespace vantor {

ModuleType& HeadModule::module_type() {
    static ModuleType type([] {
        ModuleSettings s;
        s.position_class = position_factory_of<HeadPosition>();
        s.gesture_class = gesture_class_of<HeadGesture>();
        s.landmark_detector_class = landmark_detector_class_of<HeadLandmarkDetector>();
        s.tracker_names = {"head"};
        return s;
    }());
    return type;
}

HeadModule::HeadModule() : Module(module_type()) {}

}  // namespace vantor
