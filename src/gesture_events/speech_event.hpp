#pragma once
// One trigger call per recognition of a spoken phrase. The phrase names the speech gesture and
// the trigger; with "hotkey_combo" the call carries those key names as separate arguments.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class SpeechEvent : public SimpleGestureEvent {
  public:
    SpeechEvent(std::string phrase, std::optional<std::vector<std::string>> hotkey_combo);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    std::vector<std::string> required_triggers() const override { return {phrase_}; }

  protected:
    void check_state_() override;

  private:
    std::string phrase_;
    std::optional<std::vector<std::string>> hotkey_combo_;
};

}  // namespace vantor
