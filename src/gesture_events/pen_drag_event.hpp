#pragma once
// Holding one hand gesture as a pen stroke; the pen pressure can follow the palm height.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class PenDragEvent : public SimpleGestureEvent {
  public:
    // Fails with a ValueError naming "handlers/pen/depth_range" unless that setting is > 0.
    explicit PenDragEvent(std::string gesture_type);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    // Lifts a pen that is down.
    void force_deactivate() override;

    // The pen pressure for a palm height, 0 to 1024.
    int calculate_pressure(double palm_height) const;

  protected:
    void check_state_() override;

  private:
    bool click_held_ = false;
    std::string gesture_type_;
    double max_pressure_;
    double min_pressure_;
    double depth_range_;
    bool pressure_enabled_;
};

}  // namespace vantor
