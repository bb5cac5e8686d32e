#include "body_module/body_module.hpp"

#include <memory>

#include "body_module/body_gesture.hpp"
#include "body_module/body_landmark_detector.hpp"
#include "body_module/body_position.hpp"
#include "body_module/classification/classification_smoothing.hpp"
#include "body_module/classification/pose_classification.hpp"

namespace vantor {

ModuleType& BodyModule::module_type() {
    static ModuleType type([] {
        ModuleSettings s;
        s.position_class = position_factory_of<BodyPosition>();
        s.gesture_class = gesture_class_of<BodyGesture>();
        s.landmark_detector_class = landmark_detector_class_of<BodyLandmarkDetector>();
        s.tracker_names = {"body"};
        s.do_pre_initialization = [] {
            // The trigger table first: a bad entry fails the set-up (and the mode load) before
            // the samples are read, and the set-up is tried again next time.
            (void)BodyPosition::class_state();
            BodyPosition::install_classification(std::make_shared<PoseClassification>(),
                                                 std::make_shared<EMASmoothing>());
        };
        return s;
    }());
    return type;
}

BodyModule::BodyModule() : Module(module_type()) {}

}  // namespace vantor
