#pragma once
// The handler "ExerciseActions": the repetitions of body exercises, as the exercise events report
// them, become scan-code key presses, key holds or clicks, and the exercise counters of the shared
// ExerciseDisplay follow every repetition. Action types (exact text): "key_press", "left_click"
// and "right_click" act on the repetitions whose matching_count is true; "key_down" sends a
// key-down on every repetition and every held call and a key-up on release; anything else only
// counts.
//
// Every key sent down and not yet up is remembered, so the clear trigger lets them all go before
// it hides the counters: a forced end of the exercise leaves no key down. Frame thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gesture_event_handlers/directx_actions.hpp"
#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/held_keys.hpp"
#include "platform/input_dispatcher.hpp"

namespace vantor {

class ExerciseActions {
  public:
    // Sends and draws nothing.
    ExerciseActions(std::shared_ptr<ExerciseDisplay> exercise_display,
                    std::shared_ptr<platform::InputDispatcher> dispatcher);

    // A new repetition: the action, then the exercise's counter shows `repeats` (a missing
    // `repeats` leaves the counter as it was).
    void trigger_action(const std::string& exercise, bool matching_count,
                        const std::string& action_type, std::optional<std::int64_t> repeats = 0,
                        const std::optional<std::string>& key = std::nullopt);
    // The exercise is still held: a "key_down" exercise sends its key-down again.
    void held_action(const std::string& action_type,
                     const std::optional<std::string>& key = std::nullopt);
    // Prints "RELEASED"; a "key_down" exercise sends its key-up.
    void release_action(const std::string& action_type,
                        const std::optional<std::string>& key = std::nullopt);
    // Key-ups of every key still down, then the counters are hidden (also when this handler never
    // showed them).
    void clear_exercise_display();
    // Shows the counters of `exercises`, or without names of every activated exercise of the
    // current exercise mode ("modules/body/mode" and "body_gestures/exercises/<mode>"), unless
    // this handler shows them already. A missing setting is a KeyError and nothing is shown.
    void set_exercise_display(std::optional<std::vector<std::string>> exercises = std::nullopt);

    // Key-ups of every key still down; the counters stay.
    void release_held();
    bool exercises_displaying() const { return exercises_displaying_; }

  private:
    std::shared_ptr<ExerciseDisplay> exercise_display_;
    directx_actions::Keyboard keyboard_;
    directx_actions::Clicker clicker_;
    HeldKeys held_;
    bool exercises_displaying_ = false;
};

}  // namespace vantor
