#pragma once
// The speech modality: spoken commands as primitives of the body part "speech", each made
// into a gesture that lasts one frame.

#include "core/module.hpp"
#include "speech_module/ask_ulvo.hpp"
#include "speech_module/speech_gesture.hpp"
#include "speech_module/speech_landmark_detector.hpp"
#include "speech_module/speech_position.hpp"

namespace vantor {

class SpeechModule : public Module {
  public:
    // Its one-time set-up checks the speech model folder (FileNotFoundError
    // "[Speech Module] <folder> not found" when it is missing).
    static ModuleType& module_type();

    // Starts the recogniser (through the detector) unless it runs.
    SpeechModule();

    // Resets the tracker, disconnects the recogniser's writer (dictation stops with it) and,
    // when it runs, ends recognition, waiting for the loop to leave.
    void reset() override;
};

}  // namespace vantor
