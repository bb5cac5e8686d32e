#pragma once
// One body exercise turned into desktop actions. Each time one of the exercise's state gestures
// ("<state>_state") begins, a repetition is counted and "triggered" reports it; "held" repeats
// while a counted state lasts; for an exercise whose action holds a key down, the key stays held
// for "events/exercise_events/exercise_release_interval" seconds after a state ends (the
// hold-over), and only then comes "released". Set up, the event selects its exercise mode for
// the body module's classifier.
//
// Triggers: set_exercise_display(), triggered(exercise, matching, action, repeats, key),
// held(action, key), released(action, key), clear(). All must be bound.
//
// Frame-loop thread only; times are monotonic seconds.

#include <memory>
#include <nlohmann/json.hpp>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <string>
#include <vector>

#include "gesture_events/body_event_support.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class ExerciseEvent : public SimpleGestureEvent {
  public:
    // Reads "body_gestures/exercises/<mode>/<exercise_name>" ("action", "key",
    // "count_to_activate" of at least 1, each state's "activated") and both intervals; a missing
    // or ill-typed setting fails here, naming its path.
    ExerciseEvent(std::string exercise_name, std::string mode);
    // From events.json "args": "exercise_name" and "mode".
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void set_up() override;
    void update() override;
    // Lets go of what the event holds: a running hold-over's key, then each counted state's,
    // then clears the display. Every step runs even when one raises; the first error follows.
    void force_deactivate() override;
    std::vector<std::string> required_triggers() const override;

    const std::string& get_exercise_name() const { return exercise_name_; }
    int count_to_activate() const { return count_to_activate_; }
    std::int64_t repeats() const { return repeats_; }
    bool holding_over() const { return held_before_release_; }

  protected:
    void check_state_() override;

  private:
    void check_triggered_();
    void check_held_();
    void check_released_();
    void hold_exercise_after_release_();
    void fire_released_();

    std::string exercise_name_;
    std::string mode_;
    std::string action_type_;
    std::optional<std::string> key_;
    int count_to_activate_ = 1;
    double exercise_release_interval_ = 0.0;
    double hold_key_down_interval_ = 0.0;
    // In the order the exercise lists its states.
    nlohmann::ordered_map<std::string, body_events::GestureRecord> records_;
    std::int64_t repeats_ = 0;
    bool held_before_release_ = false;
    double event_released_time_ = 0.0;
};

}  // namespace vantor
