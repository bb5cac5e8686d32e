/*
 * Handles walking on the spot as a held key and four direction targets as key switches, keeping
 * one GestureRecord per gesture in declared order. Each update runs the hold-over step first, then
 * triggers, holds and releases over every gesture, and check_released_ ends by recomputing the
 * state. A walking state's release does not let the key go at once: begin_hold_over_ sets
 * held_before_release_, and hold_walking_after_release_ repeats held until the release interval
 * passes, then fires walking_released. force_deactivate releases walking's key, runs the subclass
 * hook, then resets every record.
 */
#include "gesture_events/extremity_walking_event.hpp"

#include <iostream>
#include <utility>

#include "core/clock.hpp"
#include "core/errors.hpp"
#include "gesture_events/event_args.hpp"
#include "tools/config.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

constexpr const char* kWalkingKeys = "events/extremity_walking";

const std::vector<std::string>& walking_event_gestures() {
    static const std::vector<std::string> gestures = {
        "walking_left_state",      "walking_right_state",  "left_walking_extremity",
        "right_walking_extremity", "up_walking_extremity", "down_walking_extremity"};
    return gestures;
}

NameSet walking_name_set(const std::vector<std::string>& order) {
    return NameSet(order.begin(), order.end());
}

// A target's direction: the gesture name up to its first '_'.
std::string walking_direction_of(const std::string& gesture) {
    // For "up_walking_extremity" this gives "up"; a name with no '_' comes back whole, since
    // substr up to npos reaches the end.
    return gesture.substr(0, gesture.find('_'));
}

}  // namespace

ExtremityWalkingEvent::ExtremityWalkingEvent(std::vector<std::string> gesture_order,
                                             TriggerForms trigger_forms)
    : SimpleGestureEvent(walking_name_set(gesture_order), std::move(trigger_forms), {"body"}),
      gesture_order_(std::move(gesture_order)) {
    const auto walking_keys = body_events::object_setting(kWalkingKeys);
    current_key_ = body_events::text_member(walking_keys, kWalkingKeys, "up_key");
    count_to_activate_ = Config::instance().get_data(
        "body_gestures/exercises/no_equipment/walking/count_to_activate");
    exercise_release_interval_ =
        settings::number("events/exercise_events/exercise_release_interval");
    hold_key_down_interval_ = settings::number("events/exercise_events/hold_key_down_interval");
    const double now = monotonic_seconds();
    auto& slots = gestures_["body"];
    // operator[] adds the records in gesture_order_, so records_ iterates in that declared order.
    for (const auto& gesture : gesture_order_) {
        slots[gesture] = nullptr;
        records_[gesture].released_time = now;
    }
    event_released_time_ = now;
}

ExtremityWalkingEvent::ExtremityWalkingEvent()
    : ExtremityWalkingEvent(walking_event_gestures(), {{"set_displays", {0}},
                                                       {"walking_triggered", {2}},
                                                       {"extremity_triggered", {2}},
                                                       {"held", {1}},
                                                       {"walking_released", {1}},
                                                       {"extremity_released", {2}},
                                                       {"clear", {0}}}) {
    // Every target's key is checked now rather than at its first touch.
    const auto walking_keys = body_events::object_setting(kWalkingKeys);
    for (const auto& gesture : gesture_order_) {
        if (is_walking_state(gesture)) continue;
        // "left_walking_extremity" needs the entry "left_key"; walking states have no direction
        // and are skipped.
        const std::string entry = walking_direction_of(gesture) + "_key";
        const auto key = body_events::text_member(walking_keys, kWalkingKeys, entry);
        body_events::warn_if_unknown_key(std::string(kWalkingKeys) + "/" + entry, key);
        direction_keys_[entry] = key;
    }
}

std::shared_ptr<SimpleGestureEvent> ExtremityWalkingEvent::create(
    const nlohmann::ordered_json& args) {
    const EventArgs a("ExtremityWalkingEvent", args, {});
    return std::make_shared<ExtremityWalkingEvent>();
}

std::vector<std::string> ExtremityWalkingEvent::required_triggers() const {
    return {"set_displays", "walking_triggered", "extremity_triggered",
            "held",         "walking_released",  "extremity_released",
            "clear"};
}

bool ExtremityWalkingEvent::is_walking_state(const std::string& gesture) {
    return gesture == "walking_left_state" || gesture == "walking_right_state";
}

std::int64_t ExtremityWalkingEvent::walking_repeats() const {
    std::int64_t total = 0;
    for (const auto& [gesture, r] : records_) {
        if (is_walking_state(gesture)) total += r.repeats;
    }
    return total;
}

const body_events::GestureRecord& ExtremityWalkingEvent::record(const std::string& gesture) const {
    const auto it = records_.find(gesture);
    if (it == records_.end()) {
        throw KeyError(std::vector<std::string>{"The event keeps no record of ", gesture});
    }
    return it->second;
}

body_events::GestureRecord& ExtremityWalkingEvent::record_(const std::string& gesture) {
    // Reuses the const lookup and its KeyError; the cast only removes the const that std::as_const
    // added.
    return const_cast<body_events::GestureRecord&>(std::as_const(*this).record(gesture));
}

double ExtremityWalkingEvent::since_(const body_events::GestureRecord& r) const {
    return monotonic_seconds() - r.released_time;
}

bool ExtremityWalkingEvent::walking_holds_key_() const {
    if (held_before_release_) return true;
    for (const auto& [gesture, r] : records_) {
        if (is_walking_state(gesture) && r.activated) return true;
    }
    return false;
}

void ExtremityWalkingEvent::check_state_() {
    // Starting from the hold-over flag keeps the event active while the key is held over, even
    // with no gesture in any slot.
    state_ = held_before_release_;
    for (const auto& gesture : gesture_order_) {
        auto& r = records_[gesture];
        if (slot_("body", gesture) || r.activated) {
            r.state = true;
            state_ = true;
        }
    }
}

void ExtremityWalkingEvent::set_up() {
    body_events::select_exercise_mode("no_equipment");
    fire_("set_displays");
}

void ExtremityWalkingEvent::update() {
    // The hold-over step comes first, so a hold-over that ends this frame releases the key before
    // a new step is handled.
    if (held_before_release_) hold_walking_after_release_();
    check_triggered_();
    check_held_();
    check_released_();
}

void ExtremityWalkingEvent::check_triggered_() {
    for (const auto& gesture : gesture_order_) {
        auto& r = records_[gesture];
        if (!r.state || r.activated) continue;
        r.activated = true;
        if (is_walking_state(gesture)) {
            // A step that begins during a hold-over is activated but neither counted nor
            // announced, since the key is still down. Otherwise the reported count is the one
            // before this step: the first step reports 0 and leaves walking_repeats() at 1.
            if (!held_before_release_) {
                const auto repeats = walking_repeats();
                ++r.repeats;
                fire_("walking_triggered", {repeats, walking_press_keys_()});
            }
        } else {
            extremity_trigger_action_(gesture);
        }
        r.released_time = monotonic_seconds();
    }
}

void ExtremityWalkingEvent::extremity_trigger_action_(const std::string& gesture) {
    const auto& key = direction_keys_.at(walking_direction_of(gesture) + "_key");
    if (walking_holds_key_() && current_key_ != key) {
        // The old key is let go before the switch, so it does not stay down for good.
        fire_("walking_released", {body_events::key_value(current_key_)});
    }
    // current_key_ changes even when nothing is held, so the next walking step presses the new
    // key.
    current_key_ = key;
    const auto name = body_events::extremity_name(gesture);
    std::cout << name << std::endl;
    // repeats here is the count before this touch; check_released_ adds one when the target is let
    // go.
    fire_("extremity_triggered", {name, records_[gesture].repeats});
}

void ExtremityWalkingEvent::check_held_() {
    for (const auto& gesture : gesture_order_) {
        auto& r = records_[gesture];
        if (!r.activated || !slot_("body", gesture) || !is_walking_state(gesture)) continue;
        // During a hold-over, hold_walking_after_release_ sends held instead. With a 0.25 s
        // interval, an activated, present walking state gets held on the first frame more than
        // 0.25 s after its trigger or last hold.
        if (held_before_release_ || since_(r) <= hold_key_down_interval_) continue;
        fire_("held", {walking_press_keys_()});
        r.released_time = monotonic_seconds();
    }
}

void ExtremityWalkingEvent::check_released_() {
    for (const auto& gesture : gesture_order_) {
        auto& r = records_[gesture];
        // The order matters: begin_hold_over_ runs only for an activated gesture whose slot is
        // empty, so only a real release sets its flag. A walking state's first release returns
        // true and the state stays activated for a frame. On the next frame, with the flag already
        // set, it deactivates here.
        if (!r.activated || slot_("body", gesture) || begin_hold_over_(gesture)) continue;
        r.state = false;
        r.activated = false;
        r.released_time = monotonic_seconds();
        // Targets are counted on release; walking states were counted when they began.
        if (!is_walking_state(gesture)) {
            ++r.repeats;
            fire_("extremity_released", {body_events::extremity_name(gesture), r.repeats});
        }
    }
    check_state_();
}

bool ExtremityWalkingEvent::begin_hold_over_(const std::string& gesture) {
    if (!is_walking_state(gesture) || held_before_release_) return false;
    held_before_release_ = true;
    event_released_time_ = monotonic_seconds();
    return true;
}

Value ExtremityWalkingEvent::walking_press_keys_() const {
    return body_events::key_value(current_key_);
}

Value ExtremityWalkingEvent::walking_release_keys_() const {
    return body_events::key_value(current_key_);
}

void ExtremityWalkingEvent::hold_walking_after_release_() {
    // held fires when either walking record is older than the hold interval, and it resets both.
    // The first may come on the first hold-over frame. With a 1.0 s release interval and a 0.25 s
    // hold interval, at most four held calls fit in the hold-over.
    if (monotonic_seconds() - event_released_time_ < exercise_release_interval_) {
        auto& left = record_("walking_left_state");
        auto& right = record_("walking_right_state");
        if (since_(left) > hold_key_down_interval_ || since_(right) > hold_key_down_interval_) {
            fire_("held", {walking_press_keys_()});
            left.released_time = monotonic_seconds();
            right.released_time = monotonic_seconds();
        }
        return;
    }
    // The hold-over is over. The flag drops before check_state_ so the state can fall back to what
    // the slots and records show.
    event_released_time_ = monotonic_seconds();
    held_before_release_ = false;
    fire_("walking_released", {walking_release_keys_()});
    check_state_();
}

void ExtremityWalkingEvent::release_extremities_for_removal_(body_events::FirstFailure&) {}

void ExtremityWalkingEvent::force_deactivate() {
    body_events::FirstFailure failure;
    // Checked before the loop below clears the records, since walking_holds_key_ reads their
    // activated flags.
    if (walking_holds_key_()) {
        failure.run([this] { fire_("walking_released", {walking_release_keys_()}); });
    }
    release_extremities_for_removal_(failure);
    const double now = monotonic_seconds();
    // Repeats are left unchanged; only activation and timing are reset.
    for (auto& [gesture, r] : records_) {
        if (!r.activated) continue;
        r.activated = false;
        r.released_time = now;
    }
    held_before_release_ = false;
    event_released_time_ = now;
    failure.run([this] { fire_("clear"); });
    failure.rethrow();
}

}  // namespace vantor
