/*
 * Makes each speech gesture last one frame: update() counts the frame, records the tracker's
 * position and reports active only when the count is 1.
 */
#include "speech_module/speech_gesture.hpp"

#include <utility>

namespace vantor {

SpeechGesture::SpeechGesture(std::string name, PositionChecker position_checker,
                             std::shared_ptr<PositionTracker> tracker)
    : Gesture(std::move(name), std::move(position_checker), std::move(tracker)) {}

bool SpeechGesture::update() {
    ++frames_held_;
    store_position(tracker_->get_current_position());
    return get_frames_held() == 1;
}

}  // namespace vantor
