/*
 * Drives pen input from camera points. move_cursor sends a camera point through the area of
 * interest and a point smoother, then places the system cursor. Tap, press and update_pen then
 * read that cursor back and hand it to the pen with the held pressure and eraser flag.
 */
#include "gesture_event_handlers/desktop_pen.hpp"

#include "platform/corner_fail_safe.hpp"
#include "tools/settings.hpp"

namespace vantor {

DesktopPenInput::DesktopPenInput(std::shared_ptr<AreaOfInterest> aoi,
                                 std::shared_ptr<platform::SystemInput> system,
                                 std::int64_t pressure, bool erase)
    : cursor_(std::move(system)),
      pen_(cursor_),
      pressure_(pressure),
      erase_(erase),
      smoother_(settings::window_length("handlers/mouse/smoothing")),
      aoi_(std::move(aoi)) {
    platform::switch_off_corner_fail_safe();
}

void DesktopPenInput::move_cursor(double cam_x, double cam_y) {
    const auto [x, y] = aoi_->convert_xy(cam_x, cam_y);
    // When the smoother gives no point, the cursor is not moved this frame.
    if (const auto p = smoother_.smooth(x, y)) cursor_->place_cursor(*p);
}

void DesktopPenInput::tap() {
    if (const auto p = cursor_->cursor_position()) {
        pen_.pentap(*p, pressure_, erase_);
    } else {
        release_all();
    }
}

void DesktopPenInput::press() {
    if (const auto p = cursor_->cursor_position()) {
        pen_.pendown(*p, pressure_, erase_);
    } else {
        release_all();
    }
}

void DesktopPenInput::release() { pen_.penup(cursor_->cursor_position()); }

void DesktopPenInput::update_pen() {
    if (const auto p = cursor_->cursor_position()) {
        pen_.update_pen_info(*p, pressure_);
    } else {
        release_all();
    }
}

// Only a pen in contact gets a lift, sent with no position. Contact is checked again afterwards,
// so a lift that did not take reports false.
bool DesktopPenInput::release_all() {
    if (pen_.in_contact()) pen_.penup(std::nullopt);
    return !pen_.in_contact();
}

}  // namespace vantor
