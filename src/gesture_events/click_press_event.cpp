/*
 * Turns one hand gesture into click or press plus release triggers. check_state_ latches state_
 * from the gesture slots, and update turns the start and end of a hold into one trigger each,
 * using click_held_. The single-hand variant also watches "off_hand" so that a two-hand gesture is
 * ignored.
 */
#include "gesture_events/click_press_event.hpp"

#include "gesture_events/event_args.hpp"

namespace vantor {

namespace {

// "hand" is always added, so the base class maps a body part for it even when no extras are given.
NameSet with_hand(NameSet types) {
    types.insert("hand");
    return types;
}

}  // namespace

ClickPressEvent::ClickPressEvent(std::string gesture_type, const NameSet& additional_bodypart_types)
    : SimpleGestureEvent({gesture_type}, {{"click", {0}}, {"press", {0}}, {"release", {0}}},
                         with_hand(additional_bodypart_types)),
      gesture_type_(std::move(gesture_type)) {
    // Registers the slot that the base class fills with the current gesture, or with null when the
    // gesture is absent.
    gestures_["hand"][gesture_type_] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> ClickPressEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("ClickPressEvent", args, {"gesture_type", "additional_bodypart_types"});
    const auto extra = a.text_list_or("additional_bodypart_types", {});
    return std::make_shared<ClickPressEvent>(a.text("gesture_type"),
                                             NameSet(extra.begin(), extra.end()));
}

void ClickPressEvent::update() {
    // The first frame of a hold fires "click" when that trigger is bound and "press" otherwise;
    // click_held_ keeps it from firing again.
    if (state_ && !click_held_) {
        click_held_ = true;
        if (is_bound_("click")) {
            fire_("click");
        } else {
            fire_("press");
        }
    }
    // The release is read from the live slot rather than from state_, and state_ is cleared so the
    // next hold starts fresh.
    if (click_held_ && !slot_("hand", gesture_type_)) {
        click_held_ = false;
        state_ = false;
        fire_("release");
    }
}

void ClickPressEvent::force_deactivate() {
    if (!click_held_) return;
    click_held_ = false;
    fire_("release");
}

void ClickPressEvent::check_state_() {
    // A hold in progress keeps state_ true until update sees the hand let go.
    state_ = slot_("hand", gesture_type_) != nullptr || click_held_;
}

SingleHandExclusiveClickPressEvent::SingleHandExclusiveClickPressEvent(std::string gesture_type)
    : ClickPressEvent(std::move(gesture_type), {"off_hand"}) {
    gestures_["off_hand"][gesture_type_] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> SingleHandExclusiveClickPressEvent::create(
    const nlohmann::ordered_json& args) {
    const EventArgs a("SingleHandExclusiveClickPressEvent", args, {"gesture_type"});
    return std::make_shared<SingleHandExclusiveClickPressEvent>(a.text("gesture_type"));
}

void SingleHandExclusiveClickPressEvent::check_state_() {
    const bool hand = slot_("hand", gesture_type_) != nullptr;
    const bool off_hand = slot_("off_hand", gesture_type_) != nullptr;
    // A hold whose hand has let go must reach its release even while the off hand holds on.
    state_ = (!off_hand && (hand || click_held_)) || (click_held_ && !hand);
}

}  // namespace vantor
