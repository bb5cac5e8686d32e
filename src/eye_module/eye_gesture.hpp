#pragma once
// An eye gesture: keeps as many recent positions as "modules/eye/gestures_max_pos_queue" says
// at its creation; the eye events average the newest of them.

#include <memory>
#include <string>

#include "core/gesture.hpp"

namespace vantor {

class EyeGesture : public Gesture {
  public:
    // Reads the queue bound now; a value that is not a whole number of at least 1 is a
    // ValueError naming the key, a missing key the store's KeyError.
    EyeGesture(std::string name, PositionChecker position_checker,
               std::shared_ptr<PositionTracker> tracker);
};

}  // namespace vantor
