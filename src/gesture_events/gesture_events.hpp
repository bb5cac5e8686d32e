#pragma once
// The event types that events.json may name under "type", each a factory that builds the
// event from the entry's "args" (keyword arguments).

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <nlohmann/ordered_map.hpp>
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

// An "event class": builds the event from its "args" object (null for an entry without
// arguments); unknown, missing or ill-typed arguments are a TypeError naming the event.
using EventClass =
    std::function<std::shared_ptr<SimpleGestureEvent>(const nlohmann::ordered_json& args)>;

class GestureEvents {
  public:
    GestureEvents() = default;

    // RuntimeError "Attempt to get an undefined event :" + name for a name not in the table.
    static const EventClass& get_event(const std::string& name);

    // Every registered type, in insertion order.
    static const nlohmann::ordered_map<std::string, EventClass>& events();
};

}  // namespace vantor
