#pragma once
// Reports which finger gestures each hand holds, with the time held, every frame, and when
// each ends; the in-air keyboard decides from the time held what a click means.

#include <memory>
#include <nlohmann/json.hpp>
#include <nlohmann/ordered_map.hpp>
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class KeyboardClickEvent : public SimpleGestureEvent {
  public:
    KeyboardClickEvent();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    // Releases every finger gesture still reported as held, so no key stays down.
    void force_deactivate() override;

  protected:
    void check_state_() override;

  private:
    KeyboardClickEvent(std::vector<std::string> finger_gestures);
    void initialise_gestures();

    std::vector<std::string> finger_gestures_;
    nlohmann::ordered_map<std::string, nlohmann::ordered_map<std::string, bool>> click_held_;
};

}  // namespace vantor
