#pragma once
// Clicks when a hand facing the camera is pushed quickly towards it: a rise of the palm height
// starts a motion, the first fall ends it, and it clicks when the height grew by more than a
// fraction of its start within a time limit. "move" to the start point comes first.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class HandDepthClickEvent : public SimpleGestureEvent {
  public:
    HandDepthClickEvent();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;

  protected:
    void check_state_() override;

  private:
    void check_if_start_of_motion(double current_height, const Position& hand_position);
    bool check_if_valid_motion(double current_height) const;

    std::optional<double> previous_height_;
    std::optional<double> start_height_;
    std::optional<double> time_started_;
    std::optional<std::vector<double>> click_position_;
    double max_duration_;
    double min_distance_;
};

}  // namespace vantor
