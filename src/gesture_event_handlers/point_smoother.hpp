#pragma once
// Two moving averages, one per screen axis, that turn a stream of desktop positions into whole
// pixels. Frame thread only.

#include <optional>

#include "gesture_event_handlers/smoother.hpp"
#include "platform/system_input.hpp"

namespace vantor {

class PointSmoother {
  public:
    // ValueError when `smoothing_frames` is below 1.
    explicit PointSmoother(int smoothing_frames);

    // Feeds both windows and gives their means, truncated toward zero. No value, and neither
    // window fed, when a coordinate is not finite; no value when a mean fits no pixel.
    std::optional<platform::PixelPoint> smooth(double x, double y);
    // Empties both windows.
    void reset();

  private:
    int smoothing_frames_;
    Smoother x_;
    Smoother y_;
};

}  // namespace vantor
