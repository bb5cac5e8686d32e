#pragma once
// A facial expression held for "events/mouth_events/trigger_count" frames clicks (or presses,
// when no click is bound) and its end releases. The four expressions differ only in the head
// gesture they watch.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class MouthTriggerEvent : public SimpleGestureEvent {
  public:
    void update() override;
    std::vector<std::string> required_triggers() const override;

    int trigger_count() const { return trigger_count_; }
    int current_count() const { return current_count_; }

  protected:
    // `gesture_types` must hold exactly one name (RuntimeError otherwise). The count setting
    // must be a whole number of at least 1: a smaller one would make an event that silently
    // never fires.
    MouthTriggerEvent(NameSet gesture_types, std::optional<std::string> key);
    void check_state_() override;

  private:
    std::string gesture_type_;
    std::optional<std::string> key_;
    int trigger_count_ = 0;
    int current_count_ = 0;
    bool click_held_ = false;
};

class SmilingEvent : public MouthTriggerEvent {
  public:
    explicit SmilingEvent(std::optional<std::string> key = std::nullopt);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);
};

class FishFaceEvent : public MouthTriggerEvent {
  public:
    explicit FishFaceEvent(std::optional<std::string> key = std::nullopt);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);
};

class OpenMouthEvent : public MouthTriggerEvent {
  public:
    explicit OpenMouthEvent(std::optional<std::string> key = std::nullopt);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);
};

class RaiseEyeBrowEvent : public MouthTriggerEvent {
  public:
    explicit RaiseEyeBrowEvent(std::optional<std::string> key = std::nullopt);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);
};

}  // namespace vantor
