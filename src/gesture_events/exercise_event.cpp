/*
 * Turns an exercise's pose states into key or action triggers. The constructor reads the exercise
 * entry for the mode, keeps the states whose "activated" is true as gestures named
 * "<state>_state", and gives each a GestureRecord. Each update runs four steps in order: the
 * key_down hold-over, then new triggers, then repeated holds, then releases. force_deactivate
 * releases every open hold and clears the display, even when one trigger throws.
 */
#include "gesture_events/exercise_event.hpp"

#include "core/clock.hpp"
#include "core/errors.hpp"
#include "gesture_events/event_args.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

constexpr const char* kExerciseReleaseInterval = "events/exercise_events/exercise_release_interval";
constexpr const char* kHoldKeyDownInterval = "events/exercise_events/hold_key_down_interval";

// What the exercise entry gives, collected before any member is set, so a bad entry leaves no
// half-built event.
struct ExerciseSettings {
    std::string action_type;
    std::optional<std::string> key;
    int count_to_activate = 1;
    NameSet gesture_types;
    std::vector<std::string> gesture_order;
};

ExerciseSettings read_exercise_settings(const std::string& exercise_name, const std::string& mode) {
    ExerciseSettings s;
    const std::string entry_path = "body_gestures/exercises/" + mode + "/" + exercise_name;
    const auto entry = body_events::object_setting(entry_path);
    s.action_type = body_events::text_member(entry, entry_path, "action");
    s.key = body_events::key_member(entry, entry_path, "key");
    // This call only makes a missing count a KeyError that names the path; the value itself is
    // read through settings.
    body_events::member(entry, entry_path, "count_to_activate");
    s.count_to_activate = settings::whole_number(entry_path + "/count_to_activate", 1);
    // The unknown-key warning only matters for actions that send a key.
    if (s.action_type == "key_press" || s.action_type == "key_down") {
        body_events::warn_if_unknown_key(entry_path + "/key", s.key);
    }
    const std::string states_path = entry_path + "/states";
    const auto states = body_events::object_setting(states_path);
    for (const auto& [state, value] : states.items()) {
        if (!value.is_object()) {
            throw TypeError(std::vector<std::string>{"Setting \"", states_path, "/", state,
                                                     "\" must be an object"});
        }
        body_events::member(value, states_path + "/" + state, "activated");
        // States that are not activated get no slot or record, so they never trigger.
        if (!settings::boolean(states_path + "/" + state + "/activated")) continue;
        const std::string gesture = state + "_state";
        // gesture_order keeps the entry's order, so the slots are registered in that order.
        if (s.gesture_types.insert(gesture).second) s.gesture_order.push_back(gesture);
    }
    return s;
}

}  // namespace

ExerciseEvent::ExerciseEvent(std::string exercise_name, std::string mode)
    : SimpleGestureEvent({},
                         {{"set_exercise_display", {0}},
                          {"triggered", {5}},
                          {"held", {2}},
                          {"released", {2}},
                          {"clear", {0}}},
                         {"body"}),
      exercise_name_(
          body_events::path_element("ExerciseEvent", "exercise_name", std::move(exercise_name))),
      mode_(body_events::path_element("ExerciseEvent", "mode", std::move(mode))) {
    exercise_release_interval_ = settings::number(kExerciseReleaseInterval);
    hold_key_down_interval_ = settings::number(kHoldKeyDownInterval);
    auto s = read_exercise_settings(exercise_name_, mode_);
    action_type_ = std::move(s.action_type);
    key_ = std::move(s.key);
    count_to_activate_ = s.count_to_activate;
    gesture_types_ = std::move(s.gesture_types);
    const double now = monotonic_seconds();
    auto& slots = gestures_["body"];
    for (const auto& gesture : s.gesture_order) {
        slots[gesture] = nullptr;
        // Timing starts at construction, so a hold interval is measured from creation until the
        // first trigger.
        records_[gesture].released_time = now;
    }
    event_released_time_ = now;
}

std::shared_ptr<SimpleGestureEvent> ExerciseEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("ExerciseEvent", args, {"exercise_name", "mode"});
    return std::make_shared<ExerciseEvent>(a.text("exercise_name"), a.text("mode"));
}

std::vector<std::string> ExerciseEvent::required_triggers() const {
    return {"set_exercise_display", "triggered", "held", "released", "clear"};
}

void ExerciseEvent::check_state_() {
    // The hold-over keeps the event active after its states have ended.
    state_ = held_before_release_;
    for (auto& [gesture, record] : records_) {
        if (slot_("body", gesture) || record.activated) {
            record.state = true;
            state_ = true;
        }
    }
}

void ExerciseEvent::set_up() {
    body_events::select_exercise_mode(mode_);
    fire_("set_exercise_display");
}

void ExerciseEvent::update() {
    // The hold-over runs first, so one that ends this frame lets the trigger checks below run in
    // the same frame.
    if (held_before_release_) hold_exercise_after_release_();
    check_triggered_();
    check_held_();
    check_released_();
}

void ExerciseEvent::check_triggered_() {
    for (auto& [gesture, record] : records_) {
        // No state triggers during a hold-over; its latched state waits and triggers once the
        // hold-over ends.
        if (!record.state || record.activated || held_before_release_) continue;
        // With count_to_activate_ 3, repeats_ is 0, 3, 6 before the 1st, 4th and 7th triggers, so
        // only those pass true.
        const bool matching = repeats_ % count_to_activate_ == 0;
        record.activated = true;
        ++repeats_;
        record.released_time = monotonic_seconds();
        fire_("triggered",
              {exercise_name_, matching, action_type_, repeats_, body_events::key_value(key_)});
    }
}

void ExerciseEvent::check_held_() {
    for (auto& [gesture, record] : records_) {
        // While the state's gesture stays present, "held" fires each time hold_key_down_interval_
        // has passed since the last trigger or hold.
        if (!record.activated || !slot_("body", gesture) || held_before_release_) continue;
        if (monotonic_seconds() - record.released_time > hold_key_down_interval_) {
            fire_("held", {action_type_, body_events::key_value(key_)});
            record.released_time = monotonic_seconds();
        }
    }
}

void ExerciseEvent::check_released_() {
    for (auto& [gesture, record] : records_) {
        // A state whose gesture has gone, after it triggered, is released here.
        if (!record.activated || slot_("body", gesture) || held_before_release_) continue;
        // Only the first state to end starts a hold-over; others wait for it to finish.
        if (action_type_ == "key_down") held_before_release_ = true;
        record.state = false;
        record.activated = false;
        const double now = monotonic_seconds();
        record.released_time = now;
        event_released_time_ = now;
    }
    // Recomputes state_ after the releases so it reflects the states still latched.
    check_state_();
}

void ExerciseEvent::hold_exercise_after_release_() {
    // With one state, a release interval of 1.0 and a hold interval of 0.3, "held" fires about
    // 0.3, 0.6 and 0.9 seconds after the release, then "released" fires once past 1.0.
    if (monotonic_seconds() - event_released_time_ < exercise_release_interval_) {
        bool due = false;
        for (const auto& [gesture, record] : records_) {
            // One record past the hold interval is enough, and all records are reset together, so
            // the hold-over sends one "held" per interval.
            if (monotonic_seconds() - record.released_time > hold_key_down_interval_) due = true;
        }
        if (!due) return;
        fire_("held", {action_type_, body_events::key_value(key_)});
        const double now = monotonic_seconds();
        for (auto& [gesture, record] : records_) record.released_time = now;
        return;
    }
    // The hold-over ends before the call, so a raising handler does not keep it running.
    event_released_time_ = monotonic_seconds();
    held_before_release_ = false;
    fire_released_();
    check_state_();
}

void ExerciseEvent::fire_released_() {
    fire_("released", {action_type_, body_events::key_value(key_)});
}

void ExerciseEvent::force_deactivate() {
    // FirstFailure lets every release and the clear be tried, then rethrows the first error.
    body_events::FirstFailure failure;
    if (held_before_release_) {
        // The key held through a hold-over belongs to a state already ended: let it go here.
        held_before_release_ = false;
        failure.run([this] { fire_released_(); });
    }
    for (auto& [gesture, record] : records_) {
        // Each activated state owns a pressed key or action, so each gets its own "released".
        if (!record.activated) continue;
        record.activated = false;
        failure.run([this] { fire_released_(); });
        record.released_time = monotonic_seconds();
    }
    // The display is cleared even when a release before it threw.
    failure.run([this] { fire_("clear"); });
    failure.rethrow();
}

}  // namespace vantor
