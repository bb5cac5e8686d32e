#pragma once
// Puts the recogniser's current phrase into each frame as the only landmark of "speech".

#include <memory>
#include <opencv2/core/mat.hpp>

#include "core/module.hpp"
#include "speech_module/ask_ulvo.hpp"

namespace vantor {

class SpeechLandmarkDetector : public LandmarkDetector {
  public:
    // Obtains the process's recogniser and starts it unless it already runs (dictation may
    // have started it). Errors in building or starting it reach the caller.
    SpeechLandmarkDetector();

    // Reads the phrase once, as one whole text; never waits for recognition. The image is
    // not used.
    void get_raw_data(RawData& raw_data, const cv::Mat& image) override;

    // The recogniser every detector shares; nullptr until the first detector was built.
    static std::shared_ptr<AskUlvo> ask_ulvo();
};

}  // namespace vantor
