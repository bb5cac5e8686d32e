/*
 * Keeps the gesture, trigger and body-part name sets that the default getters return; subclasses
 * do everything else.
 */
#include "core/gesture_event.hpp"

#include <utility>

namespace vantor {

GestureEvent::GestureEvent(NameSet gesture_types, NameSet event_trigger_types,
                           NameSet bodypart_types)
    : gesture_types_(std::move(gesture_types)),
      event_trigger_types_(std::move(event_trigger_types)),
      bodypart_types_(std::move(bodypart_types)) {}

}  // namespace vantor
