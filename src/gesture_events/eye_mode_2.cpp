/*
 * Steps the pointer towards the averaged gaze point whenever that point is outside a central
 * rectangle or on its edge. It reuses EyeTrackingEvent's static averaging and mapping.
 */
#include "gesture_events/eye_mode_2.hpp"

#include <algorithm>

#include "gesture_events/event_args.hpp"
#include "gesture_events/eye_tracking_event.hpp"
#include "platform/system_input.hpp"
#include "tools/settings.hpp"

namespace vantor {

EyeMode2Event::EyeMode2Event()
    : SimpleGestureEvent({"gaze_nose3d_gesture"}, {{"move", {2}}}, {"eye"}) {
    gestures_["eye"]["gaze_nose3d_gesture"] = nullptr;
    // Called here so that a bad queue setting fails when the event is built, not at the first
    // frame.
    EyeTrackingEvent::check_queue_settings_();
}

std::shared_ptr<SimpleGestureEvent> EyeMode2Event::create(const nlohmann::ordered_json& args) {
    const EventArgs a("EyeMode2Event", args, {});
    return std::make_shared<EyeMode2Event>();
}

void EyeMode2Event::check_state_() { state_ = slot_("eye", "gaze_nose3d_gesture") != nullptr; }

void EyeMode2Event::update() {
    active_ = settings::boolean("handlers/eye_mode_switch/enable");
    ymax_ = settings::number("modules/eye/max_y");
    ymin_ = settings::number("modules/eye/min_y");
    xmax_ = settings::number("modules/eye/max_x");
    xmin_ = settings::number("modules/eye/min_x");
    if (!active_) return;
    const int n = EyeTrackingEvent::num_to_denoise_();
    const auto gesture = slot_("eye", "gaze_nose3d_gesture");
    if (!gesture) return;
    const auto averages = EyeTrackingEvent::denoise_(gesture->get_last_n_positions(n));
    if (averages.eye_gaze.empty() || averages.nose3d.empty()) return;
    // With no system input source set, the mapping gets a null system.
    const auto system = system_ ? system_() : nullptr;
    const auto point =
        EyeTrackingEvent::get_coor_(averages.eye_gaze, averages.nose3d, system.get());
    if (!point) return;
    // The bounds read above are passed in move_cursor's parameter order: ymax, xmax, ymin, xmin.
    move_cursor(point->first, point->second, ymax_, xmax_, ymin_, xmin_);
}

void EyeMode2Event::move_cursor(double x, double y, double ymax, double xmax, double ymin,
                                double xmin) {
    cursor_speed_ = settings::number("modules/eye/Eye_mouse_speed");
    const double s = cursor_speed_;
    if (xmin < x && x < xmax && ymin < y && y < ymax) return;
    // How far the point lies beyond the rectangle on each axis (negative: within its range), so
    // every point outside or on the edge steps towards the rectangle.
    const double x_overhang = std::max(xmin - x, x - xmax);
    const double y_overhang = std::max(ymin - y, y - ymax);
    // Example: x from 0.2 to 0.8, y from 0.3 to 0.7 and point (0.9, 0.75) give overhangs 0.1 and
    // 0.05, so move(s, 0). Point (0.5, 0.1) gives -0.3 and 0.2, so move(0, -s). A point not
    // strictly inside has an overhang of at least 0, so the chosen axis always moves.
    if (x_overhang >= y_overhang) {
        if (x <= xmin) {
            fire_("move", {-s, 0.0});
        } else if (x >= xmax) {
            fire_("move", {s, 0.0});
        }
    } else {
        if (y <= ymin) {
            fire_("move", {0.0, -s});
        } else if (y >= ymax) {
            fire_("move", {0.0, s});
        }
    }
}

}  // namespace vantor
