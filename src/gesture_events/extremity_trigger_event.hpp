#pragma once
// One extremity trigger (a hit target drawn as a circle) turned into key presses, holds and
// clicks. It watches the gesture "<extremity_name>_extremity": "triggered" when it begins,
// "held" at most once per "events/exercise_events/hold_key_down_interval" while it lasts,
// "released" with the completed count when it ends. Set up, it shows the circles.
//
// Triggers: set_extremity_circles(), triggered(extremity, action, repeats, key),
// held(action, key), released(extremity, action, repeats, key), clear(). All must be bound.
//
// Frame-loop thread only; times are monotonic seconds.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "gesture_events/body_event_support.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class ExtremityTriggerEvent : public SimpleGestureEvent {
  public:
    // Reads the hold interval and "body_gestures/extremity_triggers/<extremity_name>" ("action"
    // as text, "key" as a key name or null); a missing or ill-typed setting fails here.
    explicit ExtremityTriggerEvent(std::string extremity_name);
    // From events.json "args": "extremity_name".
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void set_up() override;
    void update() override;
    // Releases an activation in progress (count unchanged), then clears; every step runs even
    // when one raises, and the first error follows.
    void force_deactivate() override;
    std::vector<std::string> required_triggers() const override;

    const std::string& extremity_name() const { return extremity_name_; }
    std::int64_t repeats() const { return record_.repeats; }

  protected:
    void check_state_() override;

  private:
    std::string extremity_name_;
    std::string gesture_type_;
    double hold_key_down_interval_ = 0.0;
    std::string action_type_;
    std::optional<std::string> key_;
    body_events::GestureRecord record_;  // released_time: the last trigger, hold or release
};

}  // namespace vantor
