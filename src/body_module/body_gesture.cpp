/*
 * Builds a body gesture: announced() prints the name during base-class initialisation, and the
 * Gesture base gets a position-queue bound read from settings as a whole number of at least 1.
 */
#include "body_module/body_gesture.hpp"

#include <iostream>
#include <utility>

#include "tools/settings.hpp"

namespace vantor {

namespace {

const std::string& announced(const std::string& name) {
    std::cout << "gesture type: " << ' ' << name << '\n' << std::flush;
    return name;
}

}  // namespace

BodyGesture::BodyGesture(std::string name, PositionChecker position_checker,
                         std::shared_ptr<PositionTracker> tracker)
    : Gesture(announced(name), std::move(position_checker), std::move(tracker),
              settings::whole_number("modules/body/gestures_max_pos_queue", 1)) {}

}  // namespace vantor
