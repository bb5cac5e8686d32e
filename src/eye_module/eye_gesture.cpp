/*
 * Builds an eye gesture on Gesture, with the position-queue bound read from settings each time one
 * is constructed.
 */
#include "eye_module/eye_gesture.hpp"

#include <utility>

#include "tools/settings.hpp"

namespace vantor {

EyeGesture::EyeGesture(std::string name, PositionChecker position_checker,
                       std::shared_ptr<PositionTracker> tracker)
    : Gesture(std::move(name), std::move(position_checker), std::move(tracker),
              settings::whole_number("modules/eye/gestures_max_pos_queue", 1)) {}

}  // namespace vantor
