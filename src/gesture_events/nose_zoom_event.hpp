#pragma once
// Zooms while a fish face is held with the nose to one side: after at least two frames, every
// frame `zoom(speed)` with the nose's horizontal distance from the frame's middle, outside a
// dead zone of 0.05 (positive, zooming in, towards larger x).

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class NoseZoomEvent : public SimpleGestureEvent {
  public:
    NoseZoomEvent();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    std::vector<std::string> required_triggers() const override { return {"zoom"}; }

  protected:
    void check_state_() override;

  private:
    // The gesture whose frame count and position count this frame: in wins when both hold.
    std::string get_active_gesture_() const;

    int n_frames_for_switch_;
};

}  // namespace vantor
