#pragma once
// The whole body as a gamepad. Walking on the spot presses and holds walking keys; the other
// targets are buttons whose key is down while the target is touched. The key maps are
// "events/gamepad_mode_keys/walking_extremities" and ".../button_extremities" (extremity gesture
// name -> key name). The modes differ in which keys walking presses:
//  - Mode 1: one walking key: at first that of "up_walking_extremity", then that of the walking
//    target that started last;
//  - Mode 2: the keys of the walking targets touched at that moment;
//  - Mode 3: always the key of "up_walking_extremity" (no up target); the other walking targets
//    are buttons.
//
// Triggers: set_displays(circles), walking_triggered(repeats, keys),
// extremity_triggered(name, repeats[, key]), held(keys), walking_released(keys),
// extremity_released(name, repeats[, key]), clear(). Key lists hold text only: an absent key is
// left out. All must be bound.
//
// Frame-loop thread only; times are monotonic seconds.

#include <memory>
#include <nlohmann/json.hpp>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <string>
#include <vector>

#include "gesture_events/extremity_walking_event.hpp"

namespace vantor {

using GamepadKeyMap = nlohmann::ordered_map<std::string, std::string>;

class GamepadModeEvent : public ExtremityWalkingEvent {
  public:
    void update() override;

    const GamepadKeyMap& walking_keys() const { return walking_keys_; }
    const GamepadKeyMap& button_keys() const { return button_keys_; }

  protected:
    // Builds the records of `gesture_order`; the most-derived constructor then runs
    // set_extremity_keys_ (a virtual call here would reach only this class's version).
    explicit GamepadModeEvent(std::vector<std::string> gesture_order);

    // Reads both maps (text values, no walking state named, no gesture outside the event's
    // set) and copies each key into its extremity's record, the button map last.
    virtual void set_extremity_keys_();
    // The key list that walking presses, holds and releases; no value: the keys of the
    // activated walking targets (press, hold) and of every extremity (release).
    virtual std::optional<ValueList> mode_walking_keys_() const { return std::nullopt; }
    virtual void extremity_trigger_action_(const std::string& gesture);

    // Reads one key map; TypeError/ValueError naming the entry for a bad one.
    static GamepadKeyMap read_key_map(const std::string& path);
    void fire_set_displays_(const std::vector<std::string>& circles);

    // The mode's walking keys, or else the keys of the activated walking targets (press) and of
    // every extremity (release).
    Value walking_press_keys_() const override;
    Value walking_release_keys_() const override;
    void release_extremities_for_removal_(body_events::FirstFailure& failure) override;

    GamepadKeyMap walking_keys_;
    GamepadKeyMap button_keys_;
    // Whether walking held its keys when this frame's trigger step began: a step of this frame
    // presses its keys only after the targets of the frame are handled.
    bool walking_held_before_triggers_ = false;

  private:
    void check_triggered_();
    void check_held_();
    void check_released_();
    void walking_trigger_action_();
    ValueList active_walking_keys_() const;
    ValueList every_extremity_key_() const;
    const std::string* button_key_(const std::string& gesture) const;
};

class GamepadMode1Event : public GamepadModeEvent {
  public:
    GamepadMode1Event();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);
    void set_up() override;

  protected:
    // For Mode 3: the gesture set without the key set-up.
    explicit GamepadMode1Event(std::vector<std::string> gesture_order);
    // The base's set-up, then the walking key of "up_walking_extremity" (a warning when none).
    void set_extremity_keys_() override;
    std::optional<ValueList> mode_walking_keys_() const override;
    // The base's, then a walking target selects its key (letting the old one go first while
    // walking holds it).
    void extremity_trigger_action_(const std::string& gesture) override;
};

class GamepadMode2Event : public GamepadModeEvent {
  public:
    GamepadMode2Event();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);
    void set_up() override;
};

class GamepadMode3Event : public GamepadMode1Event {
  public:
    GamepadMode3Event();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);
    void set_up() override;

  protected:
    // Both maps joined as buttons (the walking map's key wins), less "up_walking_extremity",
    // whose key becomes the walking key (KeyError when neither map names it); no walking map.
    // Entries outside the gesture set are ignored.
    void set_extremity_keys_() override;
};

}  // namespace vantor
