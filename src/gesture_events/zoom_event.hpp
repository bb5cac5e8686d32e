#pragma once
// Zooms while both hands pinch: the change of the index fingertips' distance (in mean palm
// heights) from one frame to the next, past a dead zone.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class ZoomEvent : public SimpleGestureEvent {
  public:
    ZoomEvent();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;

  protected:
    void check_state_() override;

  private:
    int get_frames_held() const;
    // No value when it cannot be measured or is not finite (a zero palm height).
    std::optional<double> get_hands_dist() const;

    int n_frames_for_switch_;
    double movement_threshold_;
    std::optional<double> last_hands_dist_;
};

}  // namespace vantor
