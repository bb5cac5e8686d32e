/*
 * Detects a click as a quick rise and then a drop in the palm height of the hand facing the
 * camera. A rise records the start height, palm centre and time once per motion. The first drop
 * after it fires move at the saved position and click when the rise was large and quick enough,
 * then clears the start.
 */
#include "gesture_events/hand_depth_click_event.hpp"

#include "core/clock.hpp"
#include "core/position.hpp"
#include "gesture_events/event_args.hpp"
#include "hand_module/hand_measures.hpp"
#include "tools/settings.hpp"

namespace vantor {

HandDepthClickEvent::HandDepthClickEvent()
    : SimpleGestureEvent({"facing_camera"}, {{"click", {0}}, {"move", {2}}}, {"hand"}),
      max_duration_(settings::number("events/hand_depth_click/max_duration")),
      min_distance_(settings::number("events/hand_depth_click/min_distance")) {
    gestures_["hand"]["facing_camera"] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> HandDepthClickEvent::create(
    const nlohmann::ordered_json& args) {
    const EventArgs a("HandDepthClickEvent", args, {});
    return std::make_shared<HandDepthClickEvent>();
}

void HandDepthClickEvent::check_state_() { state_ = slot_("hand", "facing_camera") != nullptr; }

void HandDepthClickEvent::check_if_start_of_motion(double current_height,
                                                   const Position& hand_position) {
    // Only the first rise of a motion sets the start; later rises keep it.
    if (start_height_) return;
    start_height_ = current_height;
    click_position_ = hand_position.get_landmark("palm_center");
    time_started_ = monotonic_seconds();
}

bool HandDepthClickEvent::check_if_valid_motion(double current_height) const {
    if (!start_height_ || !time_started_) return false;
    // The rise is relative to the start height: going from 0.20 to 0.25 gives 0.25, which is a
    // click when min_distance_ is below that and the time is under max_duration_.
    const double change_in_height = (current_height - *start_height_) / *start_height_;
    const double time_taken = monotonic_seconds() - *time_started_;
    return change_in_height > min_distance_ && time_taken < max_duration_;
}

void HandDepthClickEvent::update() {
    const auto gesture = slot_("hand", "facing_camera");
    const auto position = gesture ? latest_position_(*gesture) : nullptr;
    const auto current_height = position ? palm_height(*position) : std::nullopt;
    if (!current_height) return;
    if (previous_height_) {
        if (*current_height > *previous_height_) {
            check_if_start_of_motion(*current_height, *position);
        } else if (*previous_height_ > *current_height) {
            if (check_if_valid_motion(*current_height)) {
                if (click_position_ && click_position_->size() >= 2) {
                    fire_("move", {(*click_position_)[0], (*click_position_)[1]});
                }
                fire_("click");
            }
            // Any drop ends the motion, valid or not, so the next rise starts a new one.
            start_height_.reset();
        }
    }
    // Equal heights change nothing but still become the previous height.
    previous_height_ = current_height;
}

}  // namespace vantor
