#pragma once
// A lasting change between an idle hand (not facing the camera) and an active one. Each event
// watches one direction: `currently_idle` false fires "idle" after the hand has been idle for
// the configured frames, true fires "active" after it has been active for them; the trigger
// repeats every that many frames while the changed state lasts.

#include <memory>
#include <nlohmann/json.hpp>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class IdleStateChangeEvent : public SimpleGestureEvent {
  public:
    explicit IdleStateChangeEvent(bool currently_idle = false);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;

  protected:
    void check_state_() override;

  private:
    int n_frames_for_switch_;
    int frame_count_ = 0;
    bool currently_idle_;
};

}  // namespace vantor
