/*
 * Maps camera fractions through the shared area of interest to screen pixels, then places the
 * cursor through BaseMouse's pixel method.
 */
#include "gesture_event_handlers/aoi_mouse.hpp"

namespace vantor {

AOIMouse::AOIMouse(std::shared_ptr<AreaOfInterest> aoi,
                   std::shared_ptr<platform::SystemInput> system)
    : BaseMouse(std::move(system)), aoi_(std::move(aoi)) {}

void AOIMouse::move_cursor(double cam_x, double cam_y) {
    const auto [x, y] = aoi_->convert_xy(cam_x, cam_y);
    move_cursor_pixel(x, y);
}

}  // namespace vantor
