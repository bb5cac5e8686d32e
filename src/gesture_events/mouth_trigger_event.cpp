/*
 * Holds the shared logic for expression events. Each watches one head gesture slot and counts
 * frames while the state holds. When the count reaches the trigger count it marks the click as
 * held and fires "click", or "press" if click is unbound. Once the slot empties, update fires
 * "release" and resets the count and state. The subclasses differ only in the gesture name they
 * pass and an optional "key" argument.
 */
#include "gesture_events/mouth_trigger_event.hpp"

#include "core/errors.hpp"
#include "gesture_events/event_args.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

constexpr const char* kTriggerCount = "events/mouth_events/trigger_count";

// The optional "key" argument: text or null.
std::optional<std::string> mouth_key_argument(const char* event,
                                              const nlohmann::ordered_json& args) {
    const EventArgs a(event, args, {"key"});
    // A missing "key" gives no value; a present one is read as text.
    if (!a.has("key")) return std::nullopt;
    return a.text("key");
}

}  // namespace

MouthTriggerEvent::MouthTriggerEvent(NameSet gesture_types, std::optional<std::string> key)
    : SimpleGestureEvent(gesture_types, {{"click", {0}}, {"press", {0}}, {"release", {0}}},
                         {"head"}),
      key_(std::move(key)) {
    // The base is built from the same set first, so this size check runs only afterwards.
    if (gesture_types.size() != 1) {
        throw RuntimeError(
            "invalid _gesture_types given to the child class of the MouthTriggerEvent");
    }
    gesture_type_ = *gesture_types.begin();
    gestures_["head"][gesture_type_] = nullptr;
    trigger_count_ = settings::whole_number(kTriggerCount, 1);
}

std::vector<std::string> MouthTriggerEvent::required_triggers() const {
    // A press that nothing would ever lift is refused; every other trigger is optional.
    if (is_bound_("press") && !is_bound_("click")) return {"release"};
    return {};
}

void MouthTriggerEvent::check_state_() {
    // click_held_ keeps the state true after the expression ends, so the release branch of update
    // can still be reached.
    state_ = slot_("head", gesture_type_) != nullptr || click_held_;
}

void MouthTriggerEvent::update() {
    // Counting stops while the click is held, so a long expression fires once, not once per
    // trigger_count frames. For example, with a count of 3, frames 1 and 2 only count and frame 3
    // fires.
    if (state_ && !click_held_) {
        ++current_count_;
        if (current_count_ == trigger_count_) {
            click_held_ = true;
            if (is_bound_("click")) {
                fire_("click");
            } else {
                fire_("press");
            }
        }
    }
    // Resetting the count and state here readies the event for the next expression.
    if (click_held_ && !slot_("head", gesture_type_)) {
        click_held_ = false;
        state_ = false;
        current_count_ = 0;
        fire_("release");
    }
}

SmilingEvent::SmilingEvent(std::optional<std::string> key)
    : MouthTriggerEvent({"smiling_gesture"}, std::move(key)) {}
std::shared_ptr<SimpleGestureEvent> SmilingEvent::create(const nlohmann::ordered_json& args) {
    return std::make_shared<SmilingEvent>(mouth_key_argument("SmilingEvent", args));
}

FishFaceEvent::FishFaceEvent(std::optional<std::string> key)
    : MouthTriggerEvent({"fish_face_gesture"}, std::move(key)) {}
std::shared_ptr<SimpleGestureEvent> FishFaceEvent::create(const nlohmann::ordered_json& args) {
    return std::make_shared<FishFaceEvent>(mouth_key_argument("FishFaceEvent", args));
}

OpenMouthEvent::OpenMouthEvent(std::optional<std::string> key)
    : MouthTriggerEvent({"open_mouth_gesture"}, std::move(key)) {}
std::shared_ptr<SimpleGestureEvent> OpenMouthEvent::create(const nlohmann::ordered_json& args) {
    return std::make_shared<OpenMouthEvent>(mouth_key_argument("OpenMouthEvent", args));
}

RaiseEyeBrowEvent::RaiseEyeBrowEvent(std::optional<std::string> key)
    : MouthTriggerEvent({"raise_eye_brow_gesture"}, std::move(key)) {}
std::shared_ptr<SimpleGestureEvent> RaiseEyeBrowEvent::create(const nlohmann::ordered_json& args) {
    return std::make_shared<RaiseEyeBrowEvent>(mouth_key_argument("RaiseEyeBrowEvent", args));
}

}  // namespace vantor
