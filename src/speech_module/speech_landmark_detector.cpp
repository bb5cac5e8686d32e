/*
 * Shares one recogniser pointer among all speech detectors through a function-local static guarded
 * by its own mutex. Constructors set it, and get_raw_data reads the phrase through a copy of the
 * pointer.
 */
#include "speech_module/speech_landmark_detector.hpp"

#include <mutex>
#include <optional>

namespace vantor {

namespace {

std::mutex& field_mutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<AskUlvo>& field() {
    static std::shared_ptr<AskUlvo> recogniser;
    return recogniser;
}

}  // namespace

SpeechLandmarkDetector::SpeechLandmarkDetector() {
    // Built outside the lock; if instance() throws, the shared pointer keeps its earlier value.
    auto recogniser = AskUlvo::instance();
    {
        std::lock_guard<std::mutex> lock(field_mutex());
        field() = recogniser;
    }
    if (!recogniser->get_is_running()) recogniser->start();
}

std::shared_ptr<AskUlvo> SpeechLandmarkDetector::ask_ulvo() {
    std::lock_guard<std::mutex> lock(field_mutex());
    return field();
}

void SpeechLandmarkDetector::get_raw_data(RawData& raw_data, const cv::Mat&) {
    const auto recogniser = ask_ulvo();
    raw_data.add_landmark("speech", recogniser ? recogniser->current_phrase() : std::string(),
                          std::nullopt);
}

}  // namespace vantor
