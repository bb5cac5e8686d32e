#pragma once
// A spoken command's gesture: active for exactly the frame in which it was made.

#include <memory>
#include <string>

#include "core/gesture.hpp"

namespace vantor {

class SpeechGesture : public Gesture {
  public:
    SpeechGesture(std::string name, PositionChecker position_checker,
                  std::shared_ptr<PositionTracker> tracker);

    // Records the tracker's position; true only on the first frame held. The checker is not
    // consulted.
    bool update() override;
};

}  // namespace vantor
