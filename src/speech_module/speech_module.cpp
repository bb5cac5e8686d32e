#include "speech_module/speech_module.hpp"

namespace vantor {

ModuleType& SpeechModule::module_type() {
    static ModuleType type([] {
        ModuleSettings s;
        s.position_class = position_factory_of<SpeechPosition>();
        s.gesture_class = gesture_class_of<SpeechGesture>();
        s.landmark_detector_class = landmark_detector_class_of<SpeechLandmarkDetector>();
        s.tracker_names = {"speech"};
        s.do_pre_initialization = [] { initialise_speech_recognition(); };
        return s;
    }());
    return type;
}

SpeechModule::SpeechModule() : Module(module_type()) {}

void SpeechModule::reset() {
    Module::reset();
    const auto recogniser = SpeechLandmarkDetector::ask_ulvo();
    if (!recogniser) return;
    // Also after a loop that failed: a later start must not type into whatever has focus.
    recogniser->disconnect_from_writer();
    if (recogniser->get_is_running()) recogniser->end();
}

}  // namespace vantor
