/*
 * Counts consecutive frames in which the hand's idleness differs from the watched state, and fires
 * once that count reaches the configured number. check_state_ resets the count whenever the states
 * match again. update advances the count, fires, then clears both state and count so counting
 * starts over.
 */
#include "gesture_events/idle_state_change_event.hpp"

#include "gesture_events/event_args.hpp"
#include "tools/settings.hpp"

namespace vantor {

IdleStateChangeEvent::IdleStateChangeEvent(bool currently_idle)
    : SimpleGestureEvent({"facing_camera"}, {{"idle", {0}}, {"active", {0}}}, {"hand"}),
      n_frames_for_switch_(settings::integer("events/idle_state_change/frames_for_switch")),
      currently_idle_(currently_idle) {
    gestures_["hand"]["facing_camera"] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> IdleStateChangeEvent::create(
    const nlohmann::ordered_json& args) {
    const EventArgs a("IdleStateChangeEvent", args, {"currently_idle"});
    return std::make_shared<IdleStateChangeEvent>(a.bool_or("currently_idle", false));
}

void IdleStateChangeEvent::check_state_() {
    // Idle means the hand has no facing_camera gesture this frame.
    const bool idle = slot_("hand", "facing_camera") == nullptr;
    state_ = currently_idle_ != idle;
    if (!state_) frame_count_ = 0;
}

void IdleStateChangeEvent::update() {
    ++frame_count_;
    if (frame_count_ != n_frames_for_switch_) return;
    fire_(currently_idle_ ? "active" : "idle");
    state_ = false;
    frame_count_ = 0;
}

}  // namespace vantor
