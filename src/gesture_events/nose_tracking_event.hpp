#pragma once
// Places the pointer with the nose: every frame with a face, `move(x, y)` with the nose point
// in camera fractions; on removal `level_change()` takes the area of interest off the preview.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class NoseTrackingEvent : public SimpleGestureEvent {
  public:
    NoseTrackingEvent();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    void force_deactivate() override;
    std::vector<std::string> required_triggers() const override;

  protected:
    void check_state_() override;
};

}  // namespace vantor
