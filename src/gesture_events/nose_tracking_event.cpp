/*
 * Active while the nose position slot is filled. Each update sends the nose point as "move(x, y)",
 * skipping frames where the point cannot be read, and deactivation sends "level_change".
 */
#include "gesture_events/nose_tracking_event.hpp"

#include "gesture_events/event_args.hpp"
#include "gesture_events/head_measures.hpp"

namespace vantor {

NoseTrackingEvent::NoseTrackingEvent()
    : SimpleGestureEvent({"nose_position_gesture"}, {{"move", {2}}, {"level_change", {0}}},
                         {"head"}) {
    gestures_["head"]["nose_position_gesture"] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> NoseTrackingEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("NoseTrackingEvent", args, {});
    return std::make_shared<NoseTrackingEvent>();
}

std::vector<std::string> NoseTrackingEvent::required_triggers() const {
    return {"move", "level_change"};
}

void NoseTrackingEvent::check_state_() {
    state_ = slot_("head", "nose_position_gesture") != nullptr;
}

void NoseTrackingEvent::update() {
    const auto gesture = slot_("head", "nose_position_gesture");
    // The slot is read again here instead of relying on the state set by check_state_.
    if (!gesture) return;
    const auto nose = nose_point(*gesture);
    if (!nose) return;
    fire_("move", {(*nose)[0], (*nose)[1]});
}

void NoseTrackingEvent::force_deactivate() { fire_("level_change"); }

}  // namespace vantor
