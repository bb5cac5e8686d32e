/*
 * A hand gesture is a plain Gesture whose fourth argument is read from the setting
 * "modules/hand/gestures_max_pos_queue".
 */
#include "hand_module/hand_gesture.hpp"

#include <utility>

#include "tools/settings.hpp"

namespace vantor {

HandGesture::HandGesture(std::string name, PositionChecker position_checker,
                         std::shared_ptr<PositionTracker> tracker)
    : Gesture(std::move(name), std::move(position_checker), std::move(tracker),
              settings::whole_number("modules/hand/gestures_max_pos_queue", 1)) {}

}  // namespace vantor
