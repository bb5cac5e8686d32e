#pragma once
// One hand gesture as a click, or as a press held while the gesture lasts.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

// Watches `gesture_type` on the body part mapped to "hand": "click" (or else "press") once at
// the start of a hold, "release" once at its end.
class ClickPressEvent : public SimpleGestureEvent {
  public:
    explicit ClickPressEvent(std::string gesture_type,
                             const NameSet& additional_bodypart_types = {});
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    // Releases a hold in progress, so no button stays down after a mode change.
    void force_deactivate() override;

  protected:
    void check_state_() override;

    bool click_held_ = false;
    std::string gesture_type_;
};

// The same, but inactive while the body part mapped to "off_hand" makes the gesture too, so
// a two-hand gesture does not click. A hold already running still ends when the hand lets go.
class SingleHandExclusiveClickPressEvent : public ClickPressEvent {
  public:
    explicit SingleHandExclusiveClickPressEvent(std::string gesture_type);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

  protected:
    void check_state_() override;
};

}  // namespace vantor
