#pragma once
// One hand gesture as touch input: one contact while the dominant hand holds it, two when the
// off hand holds it too (the second at the off hand's index fingertip).

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class TouchPressEvent : public SimpleGestureEvent {
  public:
    explicit TouchPressEvent(std::string gesture_type);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    // Lifts the contacts of a press in progress.
    void force_deactivate() override;

  protected:
    void check_state_() override;

  private:
    std::string gesture_type_;
    bool dom_held_ = false;
};

}  // namespace vantor
