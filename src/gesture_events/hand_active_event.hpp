#pragma once
// Follows the hand facing the camera: "move" with its palm centre every frame.

#include <memory>
#include <nlohmann/json.hpp>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class HandActiveEvent : public SimpleGestureEvent {
  public:
    HandActiveEvent();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;

  protected:
    void check_state_() override;
};

}  // namespace vantor
