/*
 * Keeps the registry of event type names, each paired with the factory that builds that event from
 * its arguments, and looks a factory up by name. The table is a function-local static built on
 * first use, so both lookups share one instance for the program's lifetime. A new event type can
 * be built by name only once its create function is entered in this table.
 */
#include "gesture_events/gesture_events.hpp"

#include "core/errors.hpp"
#include "gesture_events/click_press_event.hpp"
#include "gesture_events/exercise_event.hpp"
#include "gesture_events/extremity_trigger_event.hpp"
#include "gesture_events/extremity_walking_event.hpp"
#include "gesture_events/eye_mode_2.hpp"
#include "gesture_events/eye_tracking_event.hpp"
#include "gesture_events/gamepad_event.hpp"
#include "gesture_events/gestures_active_event.hpp"
#include "gesture_events/hand_active_event.hpp"
#include "gesture_events/hand_depth_click_event.hpp"
#include "gesture_events/idle_state_change_event.hpp"
#include "gesture_events/keyboard_active_event.hpp"
#include "gesture_events/keyboard_click_event.hpp"
#include "gesture_events/mouth_trigger_event.hpp"
#include "gesture_events/move_nose_box_event.hpp"
#include "gesture_events/nose_direction_tracking_event.hpp"
#include "gesture_events/nose_scroll_event.hpp"
#include "gesture_events/nose_tracking_event.hpp"
#include "gesture_events/nose_zoom_event.hpp"
#include "gesture_events/palm_height_change_event.hpp"
#include "gesture_events/pen_drag_event.hpp"
#include "gesture_events/scroll_event.hpp"
#include "gesture_events/speech_event.hpp"
#include "gesture_events/touch_press_event.hpp"
#include "gesture_events/zoom_event.hpp"

namespace vantor {

// The ordered map keeps insertion order, so events() lists types in the order written below.
const nlohmann::ordered_map<std::string, EventClass>& GestureEvents::events() {
    // Each key must equal the name used under an entry's type exactly, since get_event matches it
    // with no case folding.
    static const nlohmann::ordered_map<std::string, EventClass> table = {
        {"ClickPressEvent", &ClickPressEvent::create},
        {"SingleHandExclusiveClickPressEvent", &SingleHandExclusiveClickPressEvent::create},
        {"TouchPressEvent", &TouchPressEvent::create},
        {"KeyboardActiveEvent", &KeyboardActiveEvent::create},
        {"KeyboardClickEvent", &KeyboardClickEvent::create},
        {"PalmHeightChangeEvent", &PalmHeightChangeEvent::create},
        {"IdleStateChangeEvent", &IdleStateChangeEvent::create},
        {"HandActiveEvent", &HandActiveEvent::create},
        {"HandDepthClickEvent", &HandDepthClickEvent::create},
        {"ScrollEvent", &ScrollEvent::create},
        {"ZoomEvent", &ZoomEvent::create},
        {"SpeechEvent", &SpeechEvent::create},
        {"SmilingEvent", &SmilingEvent::create},
        {"FishFaceEvent", &FishFaceEvent::create},
        {"NoseTrackingEvent", &NoseTrackingEvent::create},
        {"NoseDirectionTrackingEvent", &NoseDirectionTrackingEvent::create},
        {"OpenMouthEvent", &OpenMouthEvent::create},
        {"RaiseEyeBrowEvent", &RaiseEyeBrowEvent::create},
        {"GesturesActiveEvent", &GesturesActiveEvent::create},
        {"PenDragEvent", &PenDragEvent::create},
        {"EyeTrackingEvent", &EyeTrackingEvent::create},
        {"EyeMode2Event", &EyeMode2Event::create},
        {"NoseDirectionTrackingEventNoseBox", &NoseDirectionTrackingEventNoseBox::create},
        {"MoveNoseBoxEvent", &MoveNoseBoxEvent::create},
        {"NoseScrollEvent", &NoseScrollEvent::create},
        {"NoseZoomEvent", &NoseZoomEvent::create},
        {"ExerciseEvent", &ExerciseEvent::create},
        {"ExtremityTriggerEvent", &ExtremityTriggerEvent::create},
        {"ExtremityWalkingEvent", &ExtremityWalkingEvent::create},
        {"GamepadMode1Event", &GamepadMode1Event::create},
        {"GamepadMode2Event", &GamepadMode2Event::create},
        {"GamepadMode3Event", &GamepadMode3Event::create},
    };
    return table;
}

const EventClass& GestureEvents::get_event(const std::string& name) {
    const auto& table = events();
    // nlohmann's ordered_map searches its entries linearly.
    const auto it = table.find(name);
    if (it == table.end()) {
        // The message is built from parts, with the requested name last.
        throw RuntimeError(std::vector<std::string>{"Attempt to get an undefined event :", name});
    }
    // The returned reference points into the static table and stays valid after the call.
    return it->second;
}

}  // namespace vantor
