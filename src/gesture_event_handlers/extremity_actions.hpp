#pragma once
// The handler "ExtremityActions": the life of one touch of a hit target becomes output. The
// touched circle of the shared ExtremityCircles turns activated at the touch and deactivated at
// its end, showing the count the event passes, and the target's action is sent: "key_down" holds
// its key for the whole touch (key-down at the start and on every held call, key-up at the end);
// "key_press", "left_click" and "right_click" act once, when the touch ends; anything else only
// colours the circle.
//
// Every key sent down and not yet up is remembered, so the clear trigger lets them all go before
// it hides the circles: a forced end of a touch leaves no key down. Frame thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gesture_event_handlers/directx_actions.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"
#include "gesture_event_handlers/held_keys.hpp"
#include "platform/input_dispatcher.hpp"

namespace vantor {

class ExtremityActions {
  public:
    // Sends and draws nothing.
    ExtremityActions(std::shared_ptr<ExtremityCircles> extremity_circles,
                     std::shared_ptr<platform::InputDispatcher> dispatcher);

    // The touch began: the circle turns activated with `repeats`, then a "key_down" key goes down.
    void trigger_action(const std::string& extremity, const std::string& action_type,
                        std::int64_t repeats = 0,
                        const std::optional<std::string>& key = std::nullopt);
    // The touch goes on: a "key_down" key goes down again.
    void held_action(const std::string& action_type,
                     const std::optional<std::string>& key = std::nullopt);
    // The touch ended: the circle turns deactivated with `repeats`, then the action.
    void release_action(const std::string& extremity, const std::string& action_type,
                        std::int64_t repeats = 0,
                        const std::optional<std::string>& key = std::nullopt);
    // Shows a circle per name, or without names per activated trigger of the settings, unless
    // this handler shows its circles already. A failure leaves the flag off.
    void set_extremity_circles(std::optional<std::vector<std::string>> extremities = std::nullopt);
    // Key-ups of every key still down, then the overlay is cleared (also when this handler never
    // showed anything).
    void clear_extremity_circles();

    // Key-ups of every key still down; the circles stay.
    void release_held();
    bool circles_displaying() const { return circles_displaying_; }

  private:
    std::shared_ptr<ExtremityCircles> extremity_circles_;
    directx_actions::Keyboard keyboard_;
    directx_actions::Clicker clicker_;
    HeldKeys held_;
    bool circles_displaying_ = false;
};

}  // namespace vantor
