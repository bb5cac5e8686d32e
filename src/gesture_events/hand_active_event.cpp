/*
 * Reports the palm centre of the hand facing the camera as a move trigger on each update where
 * that landmark exists.
 */
#include "gesture_events/hand_active_event.hpp"

#include "core/position.hpp"
#include "gesture_events/event_args.hpp"

namespace vantor {

HandActiveEvent::HandActiveEvent()
    : SimpleGestureEvent({"facing_camera"}, {{"move", {2}}}, {"hand"}) {
    gestures_["hand"]["facing_camera"] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> HandActiveEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("HandActiveEvent", args, {});
    return std::make_shared<HandActiveEvent>();
}

void HandActiveEvent::check_state_() { state_ = slot_("hand", "facing_camera") != nullptr; }

void HandActiveEvent::update() {
    const auto gesture = slot_("hand", "facing_camera");
    const auto position = gesture ? latest_position_(*gesture) : nullptr;
    const auto centre = position ? position->get_landmark("palm_center") : std::nullopt;
    // No move fires without a gesture, a position or a palm centre with at least two coordinates.
    if (!centre || centre->size() < 2) return;
    fire_("move", {(*centre)[0], (*centre)[1]});
}

}  // namespace vantor
