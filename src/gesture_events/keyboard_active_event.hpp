#pragma once
// Feeds the in-air keyboard with the configured fingertips of each hand facing the camera,
// every frame, and removes the keyboard from the preview when the event is switched off.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class KeyboardActiveEvent : public SimpleGestureEvent {
  public:
    KeyboardActiveEvent();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    void force_deactivate() override;

    // Body-part type -> list of (x, y, landmark name), for the hands facing the camera only.
    ValueDict get_landmarks() const;

  protected:
    void check_state_() override;

  private:
    // Fingertip names, each once, in the configured order.
    std::vector<std::string> required_landmarks_;
};

// The configured finger names of the in-air keyboard, checked to be fingers of a hand.
std::vector<std::string> keyboard_finger_names();

}  // namespace vantor
