#pragma once
// The handler "ExtremityWalkingActions": walking on the spot holds a direction key, and touching
// one of the four direction targets ("left_walking", "right_walking", "up_walking",
// "down_walking") changes which one. The walking event chooses the key and does the timing; this
// handler sends the key-downs and key-ups it is told, counts the steps in the shared counter
// "walking" and colours the direction circles.
//
// Every walking key sent down and not yet up is remembered: a walking release lets go of the key
// it names and of every other walking key still down (the key held before a change of direction
// is not left pressed), and the clear trigger lets go of all of them before it hides the overlays.
// Frame thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gesture_event_handlers/directx_actions.hpp"
#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"
#include "gesture_event_handlers/held_keys.hpp"
#include "gesture_event_handlers/walking_overlays.hpp"
#include "platform/input_dispatcher.hpp"

namespace vantor {

class ExtremityWalkingActions {
  public:
    // Sends and draws nothing.
    ExtremityWalkingActions(std::shared_ptr<ExerciseDisplay> exercise_display,
                            std::shared_ptr<ExtremityCircles> extremity_circles,
                            std::shared_ptr<platform::InputDispatcher> dispatcher);

    // Walking began: the key goes down, then the counter "walking" shows `repeats`.
    void walking_trigger_action(std::int64_t repeats,
                                const std::optional<std::string>& current_key);
    // Walking goes on: the key goes down again.
    void held_action(const std::optional<std::string>& current_key);
    // Walking ended: key-up of `current_key`, then of every other walking key still down.
    void walking_release_action(const std::optional<std::string>& current_key);
    // A direction target was touched / let go: its circle turns activated / deactivated.
    void extremity_trigger_action(const std::string& extremity_name, std::int64_t repeats);
    void extremity_release_action(const std::string& extremity_name, std::int64_t repeats);
    // Shows the four direction circles and the counter "walking" at 0, each unless this handler
    // shows it already. A failure of the circles leaves both as they were.
    void set_displays();
    // Key-ups of every walking key still down, then hides what this handler shows.
    void clear_display();

    // Key-ups of every walking key still down; the overlays stay.
    void release_held();
    bool circles_displaying() const { return overlays_.circles_displaying(); }
    bool exercises_displaying() const { return overlays_.exercises_displaying(); }

  private:
    WalkingOverlays overlays_;
    directx_actions::Keyboard keyboard_;
    HeldKeys held_;
};

}  // namespace vantor
