#pragma once
// Scrolls while the hand holds the "scroll" gesture with index and middle fingertips together;
// the signed speed comes from the middle fingertip's height over its upper joint.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class ScrollEvent : public SimpleGestureEvent {
  public:
    ScrollEvent();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;

  protected:
    void check_state_() override;

  private:
    double threshold_;
    double movement_threshold_;
    int n_frames_for_switch_;
};

}  // namespace vantor
