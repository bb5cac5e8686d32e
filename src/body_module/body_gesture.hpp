#pragma once
// A body gesture: announces itself on standard output and keeps as many recent positions as
// "modules/body/gestures_max_pos_queue" says at its creation.

#include <memory>
#include <string>

#include "core/gesture.hpp"

namespace vantor {

class BodyGesture : public Gesture {
  public:
    // Prints "gesture type:  <name>", then reads the queue bound: a value that is not a whole
    // number of at least 1 is a ValueError naming the key, a missing key the store's KeyError.
    BodyGesture(std::string name, PositionChecker position_checker,
                std::shared_ptr<PositionTracker> tracker);
};

}  // namespace vantor
