#pragma once
// Walking on the spot holds a key down; touching one of four targets chooses the key. Walking
// is the two alternating gestures "walking_left_state" and "walking_right_state"; the targets
// are "<direction>_walking_extremity" for left, right, up and down, whose keys are the entries
// "<direction>_key" of "events/extremity_walking" ("up_key" at first). After the last step the
// key stays held for "events/exercise_events/exercise_release_interval" seconds (the walking
// hold-over), with "held" repeated meanwhile, and is then released.
//
// Triggers: set_displays(), walking_triggered(repeats, key), extremity_triggered(name, repeats),
// held(key), walking_released(key), extremity_released(name, repeats), clear(). All must be
// bound.
//
// Also the base of the gamepad events, which keep its records, timing, state check, hold-over
// and removal.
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

class ExtremityWalkingEvent : public SimpleGestureEvent {
  public:
    // Reads the walking keys, the walking exercise's "count_to_activate" and both intervals; every
    // target direction needs its key entry as text (KeyError/TypeError naming the path).
    ExtremityWalkingEvent();
    // From events.json "args", which must be empty.
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void set_up() override;
    void update() override;
    // Releases what walking holds (while a walking state is activated or a hold-over runs), and
    // what the subclass holds, then deactivates every record and clears. Every step runs even
    // when one raises; the first error follows.
    void force_deactivate() override;
    std::vector<std::string> required_triggers() const override;

    const std::optional<std::string>& current_key() const { return current_key_; }
    bool holding_over() const { return held_before_release_; }
    // Steps counted by both walking states.
    std::int64_t walking_repeats() const;
    // The record of one of the event's gestures; KeyError for another name.
    const body_events::GestureRecord& record(const std::string& gesture) const;

  protected:
    // The gamepad events: their gesture set (declared order) and trigger forms; reads the same
    // settings but checks no direction keys.
    ExtremityWalkingEvent(std::vector<std::string> gesture_order, TriggerForms trigger_forms);

    static bool is_walking_state(const std::string& gesture);
    void check_state_() override;
    // A walking state activated (its key pressed) or a hold-over running.
    bool walking_holds_key_() const;
    double since_(const body_events::GestureRecord& record) const;
    body_events::GestureRecord& record_(const std::string& gesture);

    // The key argument of the walking triggers: what walking presses and holds, and what it
    // lets go at the end of the hold-over and at removal. Here both are the walking key.
    virtual Value walking_press_keys_() const;
    virtual Value walking_release_keys_() const;
    // The hold-over step of update(): "held" each hold interval while it runs, then the walking
    // release.
    void hold_walking_after_release_();
    // A walking state's first release starts the hold-over and its record waits a frame: true
    // when `gesture` did so.
    bool begin_hold_over_(const std::string& gesture);
    // The removal's second step: what a subclass holds besides walking.
    virtual void release_extremities_for_removal_(body_events::FirstFailure& failure);

    std::vector<std::string> gesture_order_;
    nlohmann::ordered_map<std::string, body_events::GestureRecord> records_;
    std::optional<std::string> current_key_;
    bool held_before_release_ = false;
    double event_released_time_ = 0.0;
    double exercise_release_interval_ = 0.0;
    double hold_key_down_interval_ = 0.0;
    nlohmann::ordered_json count_to_activate_;  // read, used by no operation

  private:
    void check_triggered_();
    void check_held_();
    void check_released_();
    void extremity_trigger_action_(const std::string& gesture);

    // Direction key entry ("left_key") -> key name, for the directions of the event's targets.
    nlohmann::ordered_map<std::string, std::string> direction_keys_;
};

}  // namespace vantor
