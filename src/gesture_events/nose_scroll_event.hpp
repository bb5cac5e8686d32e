#pragma once
// Scrolls while a smile is held with the nose up or down: after the wait, every frame
// `scroll(speed)` with the nose's height from the frame's middle (times
// "events/nose_scroll/change_direction"), outside a dead zone of 0.05.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class NoseScrollEvent : public SimpleGestureEvent {
  public:
    NoseScrollEvent();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    std::vector<std::string> required_triggers() const override { return {"scroll"}; }

  protected:
    void check_state_() override;

  private:
    // The gesture whose frame count and position count this frame: up wins when both hold.
    std::string get_active_gesture_() const;

    int n_frames_for_switch_;
    double change_direction_;
};

}  // namespace vantor
