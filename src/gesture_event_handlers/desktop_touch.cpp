/*
 * Drives touch input from camera points. The main hand moves the system cursor through the area of
 * interest and its own smoother, and each touch operation reads the cursor back to place contact
 * 0. press() can add contact 1 from the other hand's camera point, converted the same way but
 * smoothed separately. two_fingers_ records whether the previous press had that second contact, so
 * the second smoother restarts whenever a two-finger press follows anything else.
 */
#include "gesture_event_handlers/desktop_touch.hpp"

#include "platform/corner_fail_safe.hpp"
#include "tools/settings.hpp"

namespace vantor {

using platform::PixelPoint;

DesktopTouch::DesktopTouch(std::shared_ptr<AreaOfInterest> aoi,
                           std::shared_ptr<platform::SystemInput> system)
    : aoi_(std::move(aoi)),
      mouse_(std::move(system)),
      touch_(mouse_, settings::whole_number("handlers/touch/radius", 0)),
      mouse_smoother_(settings::window_length("handlers/touch/smoothing")),
      off_hand_smoother_(settings::window_length("handlers/touch/smoothing")) {
    platform::switch_off_corner_fail_safe();
}

void DesktopTouch::move_cursor(double cam_x, double cam_y) {
    const auto [x, y] = aoi_->convert_xy(cam_x, cam_y);
    if (const auto p = mouse_smoother_.smooth(x, y)) mouse_->place_cursor(*p);
}

void DesktopTouch::singletap() {
    two_fingers_ = false;
    const auto cursor = mouse_->cursor_position();
    if (!cursor) {
        // With no cursor, the contacts still down are lifted rather than left at their last
        // position.
        touch_.touchup(std::nullopt);
        return;
    }
    touch_.singletap(*cursor);
}

void DesktopTouch::one_finger(std::optional<PixelPoint> cursor) {
    two_fingers_ = false;
    if (!cursor) {
        touch_.touchup(std::nullopt);
        return;
    }
    // A one-element list, so this frame's update carries contact 0 only.
    const PixelPoint points[] = {*cursor};
    touch_.update(points);
}

void DesktopTouch::tap() { one_finger(mouse_->cursor_position()); }

void DesktopTouch::press(std::optional<std::pair<double, double>> off_hand_coords) {
    if (!off_hand_coords) {
        one_finger(mouse_->cursor_position());
        return;
    }
    // Without this reset, averages left from an earlier two-finger press would pull the new second
    // contact toward where the other hand used to be.
    if (!two_fingers_) off_hand_smoother_.reset();
    two_fingers_ = true;
    const auto [x, y] = aoi_->convert_xy(off_hand_coords->first, off_hand_coords->second);
    const auto second = off_hand_smoother_.smooth(x, y);
    const auto cursor = mouse_->cursor_position();
    if (!cursor) {
        touch_.touchup(std::nullopt);
        return;
    }
    if (!second) {
        // A second-finger point that no pixel holds: this frame has the first finger only.
        one_finger(cursor);
        return;
    }
    const PixelPoint points[] = {*cursor, *second};
    touch_.update(points);
}

void DesktopTouch::release() {
    two_fingers_ = false;
    // The cursor read here may be missing; the lift is sent either way.
    touch_.touchup(mouse_->cursor_position());
}

bool DesktopTouch::release_all() {
    two_fingers_ = false;
    if (touch_.any_down()) touch_.touchup(std::nullopt);
    return !touch_.any_down();
}

}  // namespace vantor
