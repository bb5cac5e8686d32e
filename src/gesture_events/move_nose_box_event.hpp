#pragma once
// Re-centres the nose box on the nose: once when the face is first tracked after the event is
// built, and again each time the phrase is recognised while the face is tracked. The phrase
// names the speech gesture and the one trigger, which receives the nose point.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class MoveNoseBoxEvent : public SimpleGestureEvent {
  public:
    explicit MoveNoseBoxEvent(std::string phrase);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    std::vector<std::string> required_triggers() const override { return {phrase_}; }

  protected:
    void check_state_() override;

  private:
    std::string phrase_;
    bool setup_nose_box_at_startup_ = true;
};

}  // namespace vantor
