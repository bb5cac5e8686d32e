#pragma once
// The handler "GamepadActions" of the three gamepad modes: walking on the spot holds lists of
// keys, hit targets act as buttons whose key stays down for the whole touch, the targets are
// coloured on the shared ExtremityCircles and the steps counted in the shared counter "walking".
// Which keys belong to what, and all timing, are the events'; this handler sends what it is told.
//
// Two sets of keys sent down and not yet up are kept: walking keys (the walking trigger's, and the
// held calls' keys that no button holds) and button keys (from a target's trigger to its release).
// A walking release lets go of the keys it names, button keys included, and of every other walking
// key still down that no button holds; a button's key otherwise stays down until its release. The
// clear trigger lets go of everything before it hides the overlays. Frame thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"
#include "gesture_event_handlers/held_keys.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "gesture_event_handlers/walking_overlays.hpp"

namespace vantor {

class GamepadActions {
  public:
    using KeyList = std::vector<std::string>;

    // Sends and draws nothing.
    GamepadActions(std::shared_ptr<ExerciseDisplay> exercise_display,
                   std::shared_ptr<ExtremityCircles> extremity_circles,
                   std::shared_ptr<keyboard::Keyboard> keyboard);

    // Walking began: the counter "walking" shows `walking_repeats`, then each key goes down, in
    // list order.
    void walking_trigger_action(std::int64_t walking_repeats, const KeyList& key_list);
    // Walking or a button touch goes on: each key goes down again.
    void held_action(const KeyList& key_list);
    // Walking ended: key-up of each key named, in list order (also of keys never pressed), then
    // of every other walking key still down that no button holds.
    void walking_release_action(const KeyList& key_list);
    // A target was touched: its circle turns activated with `repeats`, then the key goes down.
    void extremity_trigger_action(const std::string& extremity_name, std::int64_t repeats,
                                  const std::optional<std::string>& key = std::nullopt);
    // The touch ended: the circle turns deactivated with `repeats`, then the key goes up.
    void extremity_release_action(const std::string& extremity_name, std::int64_t repeats,
                                  const std::optional<std::string>& key = std::nullopt);
    // Shows a circle per target name unless this handler shows its circles already, then the
    // counter "walking" at 0 unless it shows it already. A failure of the circles leaves both as
    // they were.
    void set_displays(const std::vector<std::string>& extremity_list);
    // Key-ups of every key still down, then hides what this handler shows.
    void clear_display();

    // Key-ups of every key still down (walking keys first); the overlays stay.
    void release_held();
    bool circles_displaying() const { return overlays_.circles_displaying(); }
    bool exercises_displaying() const { return overlays_.exercises_displaying(); }

  private:
    void key_up(const std::string& key);

    WalkingOverlays overlays_;
    std::shared_ptr<keyboard::Keyboard> keyboard_;
    HeldKeys walking_held_;
    HeldKeys button_held_;
};

}  // namespace vantor
