/*
 * Runs one extremity gesture slot through a trigger, hold and release cycle kept in a single
 * GestureRecord. check_state_ latches record_.state from the slot, update() acts on it, and
 * force_deactivate() undoes an activation when the event is removed. All of the timing runs
 * through record_.released_time, which every trigger, hold and release resets.
 */
#include "gesture_events/extremity_trigger_event.hpp"

#include "core/clock.hpp"
#include "gesture_events/event_args.hpp"
#include "tools/settings.hpp"

namespace vantor {

// The form numbers match the argument counts fired below: four for triggered and released, two for
// held, and none for the display calls.
ExtremityTriggerEvent::ExtremityTriggerEvent(std::string extremity_name)
    : SimpleGestureEvent({},
                         {{"set_extremity_circles", {0}},
                          {"triggered", {4}},
                          {"held", {2}},
                          {"released", {4}},
                          {"clear", {0}}},
                         {"body"}),
      extremity_name_(body_events::path_element("ExtremityTriggerEvent", "extremity_name",
                                                std::move(extremity_name))),
      gesture_type_(extremity_name_ + "_extremity") {
    gesture_types_ = {gesture_type_};
    hold_key_down_interval_ = settings::number("events/exercise_events/hold_key_down_interval");
    const std::string path = "body_gestures/extremity_triggers/" + extremity_name_;
    const auto entry = body_events::object_setting(path);
    action_type_ = body_events::text_member(entry, path, "action");
    key_ = body_events::key_member(entry, path, "key");
    if (action_type_ == "key_press" || action_type_ == "key_down") {
        body_events::warn_if_unknown_key(path + "/key", key_);
    }
    // Creating the slot empty makes slot_ report no gesture until the body module fills it.
    gestures_["body"][gesture_type_] = nullptr;
    record_.released_time = monotonic_seconds();
}

std::shared_ptr<SimpleGestureEvent> ExtremityTriggerEvent::create(
    const nlohmann::ordered_json& args) {
    const EventArgs a("ExtremityTriggerEvent", args, {"extremity_name"});
    return std::make_shared<ExtremityTriggerEvent>(a.text("extremity_name"));
}

std::vector<std::string> ExtremityTriggerEvent::required_triggers() const {
    return {"set_extremity_circles", "triggered", "held", "released", "clear"};
}

// Only this method raises record_.state, and only the release in update() lowers it, so an
// activated record keeps the event's state on.
void ExtremityTriggerEvent::check_state_() {
    state_ = false;
    if (slot_("body", gesture_type_) || record_.activated) {
        record_.state = true;
        state_ = true;
    }
}

void ExtremityTriggerEvent::set_up() { fire_("set_extremity_circles"); }

void ExtremityTriggerEvent::update() {
    const Value key = body_events::key_value(key_);
    // state was raised by the previous frame's check_state_. A gesture seen for one frame and gone
    // in the next therefore gets triggered and, below, released within the same update.
    if (record_.state && !record_.activated) {
        record_.activated = true;
        fire_("triggered", {extremity_name_, action_type_, record_.repeats, key});
        record_.released_time = monotonic_seconds();
    }
    const bool present = slot_("body", gesture_type_) != nullptr;
    // With a 0.5 s hold interval, a gesture triggered at t=0 gets held on the first frame after
    // t=0.5, and again about 0.5 s after that.
    if (record_.activated && present &&
        monotonic_seconds() - record_.released_time > hold_key_down_interval_) {
        fire_("held", {action_type_, key});
        record_.released_time = monotonic_seconds();
    }
    if (record_.activated && !present) {
        record_.state = false;
        record_.activated = false;
        // The count grows only here, so triggered reports the count before this touch and released
        // reports the count that includes it.
        ++record_.repeats;
        fire_("released", {extremity_name_, action_type_, record_.repeats, key});
        record_.released_time = monotonic_seconds();
    }
    check_state_();
}

void ExtremityTriggerEvent::force_deactivate() {
    body_events::FirstFailure failure;
    // activated is cleared before firing, so a raising handler still leaves the record inactive;
    // repeats is not incremented.
    if (record_.activated) {
        record_.activated = false;
        failure.run([this] {
            fire_("released",
                  {extremity_name_, action_type_, record_.repeats, body_events::key_value(key_)});
        });
        record_.released_time = monotonic_seconds();
    }
    failure.run([this] { fire_("clear"); });
    failure.rethrow();
}

}  // namespace vantor
