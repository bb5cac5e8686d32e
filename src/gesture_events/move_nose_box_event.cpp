/*
 * Fires the phrase trigger with the nose point. This happens when the nose position gesture is
 * present and either the phrase's speech gesture is present or the startup flag is still set.
 * update clears the flag and the state after every call.
 */
#include "gesture_events/move_nose_box_event.hpp"

#include "gesture_events/event_args.hpp"
#include "gesture_events/head_measures.hpp"

namespace vantor {

MoveNoseBoxEvent::MoveNoseBoxEvent(std::string phrase)
    : SimpleGestureEvent({phrase, "nose_position_gesture"}, {{phrase, {1}}}, {"speech", "head"}),
      phrase_(std::move(phrase)) {
    gestures_["speech"][phrase_] = nullptr;
    gestures_["head"]["nose_position_gesture"] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> MoveNoseBoxEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("MoveNoseBoxEvent", args, {"phrase"});
    return std::make_shared<MoveNoseBoxEvent>(a.text("phrase"));
}

void MoveNoseBoxEvent::check_state_() {
    state_ = (slot_("speech", phrase_) != nullptr || setup_nose_box_at_startup_) &&
             slot_("head", "nose_position_gesture") != nullptr;
}

void MoveNoseBoxEvent::update() {
    const auto head = slot_("head", "nose_position_gesture");
    if (head) {
        if (const auto nose = nose_point(*head)) {
            fire_(phrase_, {Value(ValueList{(*nose)[0], (*nose)[1]})});
        }
    }
    // The flag is cleared even when no point was readable, so a failed first read is not retried.
    setup_nose_box_at_startup_ = false;
    state_ = false;
}

}  // namespace vantor
