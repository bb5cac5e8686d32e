#pragma once
// The common base of every concrete event: the trigger table, the mapping of the model's
// body-part names ("Left", "head") to the event's body-part types ("dom_hand", "hand"), and
// the gesture slots that the notifications fill and empty. A concrete event supplies its
// slots, `check_state_` and `update`.
//
// All calls come from the frame-loop thread; nothing here is locked.

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/gesture.hpp"
#include "core/gesture_event.hpp"
#include "core/value.hpp"

namespace vantor {

class Position;

namespace platform {
class SystemInput;
}

// Answers the operating-system input when asked (null when there is none); building it may
// wait for the first call that needs it.
using SystemInputSource = std::function<std::shared_ptr<platform::SystemInput>()>;

// The argument counts with which an event calls each of its triggers, by trigger name. The
// keys are the event's trigger types.
using TriggerForms = nlohmann::ordered_map<std::string, std::vector<std::size_t>>;

// Body-part type -> gesture name -> the active gesture held there (nullptr: empty slot).
using GestureSlots =
    nlohmann::ordered_map<std::string,
                          nlohmann::ordered_map<std::string, std::shared_ptr<Gesture>>>;

class SimpleGestureEvent : public GestureEvent {
  public:
    SimpleGestureEvent(NameSet gesture_types, TriggerForms trigger_forms, NameSet bodypart_types);

    // Stores the given triggers. A name the event does not have fails the whole call, storing
    // nothing; names not given keep what they had.
    void set_trigger_functions(const TriggerFunctions& funcs) override;
    // The same, after checking that each given handler function accepts every argument count
    // with which the event calls that trigger; a mismatch fails the call, storing nothing.
    void set_trigger_functions(const TriggerFunctions& funcs,
                               const nlohmann::ordered_map<std::string, TriggerArity>& arities);
    // Replaces the mapping; fails, keeping the old one, when a body-part type of the event is
    // not among the mapped types.
    void set_bodypart_names(const BodypartNames& name_to_type) override;

    void update() override;
    // Recomputes the state first.
    bool get_state() const override;
    void notify_gesture_activated(const std::shared_ptr<Gesture>& gesture) override;
    void notify_gesture_deactivated(const std::shared_ptr<Gesture>& gesture) override;

    // The triggers that must be bound, given the bindings made so far: those the event calls
    // without testing. None by default; whoever builds events refuses an entry that leaves one
    // of them unbound, before the event reaches the model.
    virtual std::vector<std::string> required_triggers() const { return {}; }
    bool is_bound(const std::string& trigger) const { return is_bound_(trigger); }

    // The handlers' operating-system input, for events that ask it about the screen rather
    // than send input through a trigger. Whoever builds events hands it to each; ignored
    // unless the event overrides this.
    virtual void set_system_input(SystemInputSource /*system*/) {}

  protected:
    // Sets state_ from the slots and the event's own flags.
    virtual void check_state_();

    // Calls the trigger when it is bound; an unbound trigger is skipped. Returns whether it
    // was called.
    bool fire_(const std::string& trigger, const ValueList& args = {});
    bool is_bound_(const std::string& trigger) const;

    // The gesture in a slot, or nullptr when the slot is empty or does not exist.
    std::shared_ptr<Gesture> slot_(const std::string& type, const std::string& name) const;
    // The newest position of a gesture, or nullptr when it has none yet or the tracker had
    // none in that frame.
    static std::shared_ptr<Position> latest_position_(const Gesture& gesture);

    bool state_ = false;
    GestureSlots gestures_;

  private:
    std::shared_ptr<Gesture>* find_slot_(const Gesture& gesture);
    void check_names_(const TriggerFunctions& funcs) const;

    TriggerForms trigger_forms_;
    nlohmann::ordered_map<std::string, TriggerFn> event_triggers_;
    BodypartNames bodypart_name_to_type_;
};

}  // namespace vantor
