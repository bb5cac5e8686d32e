#pragma once
// Turns event names into live gesture events of the model: each events.json entry's "type" is
// built with its "args", its "triggers" bound to handler functions, its body-part names set.
// Then the gesture loader adds what the new events listen to, and last the model drops the
// old events and takes the new ones in one call.
//
// Runs on the frame thread only; its tables do not change after construction.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "gesture_event_handlers/gesture_event_handlers.hpp"
#include "gesture_events/simple_gesture_event.hpp"
#include "gesture_loader.hpp"

namespace vantor {

class EventMapper {
  public:
    // Reads events.json, then gestures.json (through the loader).
    explicit EventMapper(std::shared_ptr<GestureEventHandlers> event_handlers);

    // Builds every event of `event_names_to_add` first (KeyError naming a missing event or
    // entry field, TypeError for a malformed field, and the registry's, the handlers' and the
    // event's own errors); any failure there leaves the model untouched. Each event is handed
    // the handlers' operating-system input (built when the event first asks for it). Then
    // loads their gestures and switches the model's events.
    void switch_events_in_model(Model& model, const std::vector<std::string>& event_names_to_remove,
                                const std::vector<std::string>& event_names_to_add);

  private:
    std::shared_ptr<SimpleGestureEvent> build_event(const std::string& event_name) const;

    nlohmann::ordered_json events_;
    std::shared_ptr<GestureEventHandlers> event_handlers_;
    GestureLoader gesture_loader_;
};

}  // namespace vantor
