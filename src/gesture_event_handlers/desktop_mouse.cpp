/*
 * Places the cursor from fractions of the active monitor's work area: the monitor tracker turns
 * them into desktop pixels, and the shared mouse base smooths and places them.
 */
#include "gesture_event_handlers/desktop_mouse.hpp"

namespace vantor {

DesktopMouse::DesktopMouse(std::shared_ptr<MonitorTracker> monitor_tracker,
                           std::shared_ptr<platform::SystemInput> system)
    : BaseMouse(std::move(system)), monitor_tracker_(std::move(monitor_tracker)) {}

void DesktopMouse::move_cursor(double screen_precent_x, double screen_precent_y) {
    const auto [x, y] = monitor_tracker_->convert_xy(screen_precent_x, screen_precent_y);
    move_cursor_pixel(x, y);
}

}  // namespace vantor
