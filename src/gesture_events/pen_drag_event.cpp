/*
 * Turns one hand gesture into a pen stroke. The first frame with the gesture held fires "press".
 * Each frame it stays fires "update" and, when pressure is enabled, "update_pressure" with a value
 * from the palm height. The frame it ends fires "release". click_held_ is shared by check_state_
 * and update, so the frame the gesture ends still reaches update.
 */
#include "gesture_events/pen_drag_event.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "gesture_events/event_args.hpp"
#include "hand_module/hand_measures.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {
constexpr double kMaxPenPressure = 1024.0;
}

PenDragEvent::PenDragEvent(std::string gesture_type)
    : SimpleGestureEvent(
          {gesture_type},
          {{"press", {0}}, {"update", {0}}, {"update_pressure", {1}}, {"release", {0}}}, {"hand"}),
      gesture_type_(std::move(gesture_type)),
      max_pressure_(settings::number("handlers/pen/max_depth")),
      min_pressure_(settings::number("handlers/pen/min_depth")),
      depth_range_(settings::number("handlers/pen/depth_range")),
      pressure_enabled_(settings::boolean("handlers/pen/pressure_enabled")) {
    // The condition is negated so that a NaN setting fails as well; calculate_pressure divides by
    // this value.
    if (!(depth_range_ > 0.0)) {
        throw ValueError(std::vector<std::string>{
            "Setting handlers/pen/depth_range must be greater than 0, got ",
            format_real(depth_range_)});
    }
    gestures_["hand"][gesture_type_] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> PenDragEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("PenDragEvent", args, {"gesture_type"});
    return std::make_shared<PenDragEvent>(a.text("gesture_type"));
}

int PenDragEvent::calculate_pressure(double h) const {
    if (h <= min_pressure_) return 0;
    if (h >= max_pressure_) return static_cast<int>(kMaxPenPressure);
    // Example with a minimum of 0.2 and a range of 0.4: a height of 0.4 gives 0.2 / (0.4 / 1024) =
    // 512.
    const double increment = depth_range_ / kMaxPenPressure;
    // The pen output takes pressures up to 1024 only; a depth range narrower than the span
    // between the two depths would exceed it.
    const double pressure = std::clamp((h - min_pressure_) / increment, 0.0, kMaxPenPressure);
    return trunc_to_int(pressure).value_or(0);
}

void PenDragEvent::check_state_() {
    // This stays true after the slot empties while the pen is down, so update runs once more and
    // fires the release.
    state_ = slot_("hand", gesture_type_) != nullptr || click_held_;
}

void PenDragEvent::update() {
    if (state_ && !click_held_) {
        click_held_ = true;
        fire_("press");
    }
    if (click_held_) {
        if (!slot_("hand", gesture_type_)) {
            click_held_ = false;
            state_ = false;
            fire_("release");
            return;
        }
        fire_("update");
    }
    if (pressure_enabled_ && click_held_) {
        const auto gesture = slot_("hand", gesture_type_);
        // The gesture is non-null here, because an empty slot returned above.
        const auto position = latest_position_(*gesture);
        const auto h = position ? palm_height(*position) : std::nullopt;
        if (h) fire_("update_pressure", {calculate_pressure(*h)});
    }
}

void PenDragEvent::force_deactivate() {
    if (!click_held_) return;
    click_held_ = false;
    fire_("release");
}

}  // namespace vantor
