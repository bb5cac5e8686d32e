/*
 * Turns a hand gesture into touch input. The dominant hand's gesture starts a press with "click".
 * Each frame after that fires "press" with the off hand's index fingertip as an optional second
 * point. Losing the dominant hand's gesture fires "release".
 */
#include "gesture_events/touch_press_event.hpp"

#include "core/position.hpp"
#include "gesture_events/event_args.hpp"

namespace vantor {

TouchPressEvent::TouchPressEvent(std::string gesture_type)
    : SimpleGestureEvent({gesture_type}, {{"click", {0}}, {"press", {1}}, {"release", {0}}},
                         {"dom_hand", "off_hand"}),
      gesture_type_(std::move(gesture_type)) {
    gestures_["dom_hand"][gesture_type_] = nullptr;
    gestures_["off_hand"][gesture_type_] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> TouchPressEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("TouchPressEvent", args, {"gesture_type"});
    return std::make_shared<TouchPressEvent>(a.text("gesture_type"));
}

void TouchPressEvent::check_state_() {
    // The off hand alone never activates the event, and dom_held_ keeps the event active for the
    // release frame.
    state_ = slot_("dom_hand", gesture_type_) != nullptr || dom_held_;
}

void TouchPressEvent::update() {
    if (state_ && !dom_held_) {
        dom_held_ = true;
        fire_("click");
    }
    if (!dom_held_) return;
    if (!slot_("dom_hand", gesture_type_)) {
        dom_held_ = false;
        state_ = false;
        fire_("release");
        return;
    }
    Value second_point;  // no value: one contact
    if (const auto off = slot_("off_hand", gesture_type_)) {
        const auto position = latest_position_(*off);
        const auto tip = position ? position->get_landmark("index_tip") : std::nullopt;
        // Example: an off-hand fingertip at (0.4, 0.6, 0.1) sends [0.4, 0.6]. A missing tip sends
        // the empty value, which means one contact.
        if (tip && tip->size() >= 2) second_point = ValueList{(*tip)[0], (*tip)[1]};
    }
    fire_("press", {second_point});
}

void TouchPressEvent::force_deactivate() {
    if (!dom_held_) return;
    dom_held_ = false;
    fire_("release");
}

}  // namespace vantor
