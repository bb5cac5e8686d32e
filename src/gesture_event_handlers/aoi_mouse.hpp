#pragma once
// The mouse placed by points of the camera image, mapped through the area of interest (hand
// and nose pointers).

#include <memory>

#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/base_mouse.hpp"

namespace vantor {

class AOIMouse final : public BaseMouse {
  public:
    AOIMouse(std::shared_ptr<AreaOfInterest> aoi, std::shared_ptr<platform::SystemInput> system);

    // Camera fractions, converted to pixels through the area of interest, smoothed and placed.
    void move_cursor(double cam_x, double cam_y) override;

  private:
    std::shared_ptr<AreaOfInterest> aoi_;
};

}  // namespace vantor
