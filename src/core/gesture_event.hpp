#pragma once
// The protocol through which the model and the event mapper drive every gesture event. Every
// call happens on the frame-loop thread.

#include <cstddef>
#include <memory>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/gesture.hpp"
#include "core/value.hpp"

namespace vantor {

using NameSet = std::unordered_set<std::string>;
// Trigger name to the function it calls; in the order the configuration lists them.
using TriggerFunctions = nlohmann::ordered_map<std::string, TriggerFn>;
// Body-part name ("Left", "head") to body-part type ("dom_hand", "head").
using BodypartNames = nlohmann::ordered_map<std::string, std::string>;

// How many positional arguments a handler function takes; no max means any number.
struct TriggerArity {
    std::size_t min_args = 0;
    std::optional<std::size_t> max_args;
};
// Trigger name to the arguments its bound function accepts.
using TriggerArities = nlohmann::ordered_map<std::string, TriggerArity>;

class GestureEvent {
  public:
    GestureEvent(NameSet gesture_types, NameSet event_trigger_types, NameSet bodypart_types);
    virtual ~GestureEvent() = default;
    GestureEvent(const GestureEvent&) = delete;
    GestureEvent& operator=(const GestureEvent&) = delete;

    virtual void set_trigger_functions(const TriggerFunctions& funcs) = 0;
    virtual void set_bodypart_names(const BodypartNames& bodypart_names) = 0;
    // Once, when switched into the model, after both configuration calls.
    virtual void set_up() {}
    // Once per frame while active; may call triggers.
    virtual void update() = 0;
    // True while active; read after every notification and every update.
    virtual bool get_state() const = 0;
    // Finishes what the event started (releases a pressed button) before it is removed.
    virtual void force_deactivate() {}
    // Events must ignore gestures whose name and body part they do not use.
    virtual void notify_gesture_activated(const std::shared_ptr<Gesture>& gesture) = 0;
    virtual void notify_gesture_deactivated(const std::shared_ptr<Gesture>& gesture) = 0;
    // The same names every time while the event is registered.
    virtual NameSet get_all_used_gestures() const { return gesture_types_; }
    virtual NameSet get_event_trigger_types() const { return event_trigger_types_; }
    virtual NameSet get_bodypart_types() const { return bodypart_types_; }

  protected:
    NameSet gesture_types_;
    NameSet event_trigger_types_;
    NameSet bodypart_types_;
};

}  // namespace vantor
