// The event-type table and building events from events.json "args".
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "core/errors.hpp"
#include "gesture_events/click_press_event.hpp"
#include "gesture_events/gesture_events.hpp"
#include "support/temp_data.hpp"

namespace vantor::registry_test {
namespace {

using nlohmann::ordered_json;

// The comparison is exact: adding, removing or reordering a table entry changes this list. It
// holds 32 names.
TEST(GestureEventsRegistry, ListsTheHandAndGenericEventsInTableOrder) {
    std::vector<std::string> names;
    // Only the names matter here; the factory is not called.
    for (const auto& [name, cls] : GestureEvents::events()) names.push_back(name);
    const std::vector<std::string> expected = {"ClickPressEvent",
                                               "SingleHandExclusiveClickPressEvent",
                                               "TouchPressEvent",
                                               "KeyboardActiveEvent",
                                               "KeyboardClickEvent",
                                               "PalmHeightChangeEvent",
                                               "IdleStateChangeEvent",
                                               "HandActiveEvent",
                                               "HandDepthClickEvent",
                                               "ScrollEvent",
                                               "ZoomEvent",
                                               "SpeechEvent",
                                               "SmilingEvent",
                                               "FishFaceEvent",
                                               "NoseTrackingEvent",
                                               "NoseDirectionTrackingEvent",
                                               "OpenMouthEvent",
                                               "RaiseEyeBrowEvent",
                                               "GesturesActiveEvent",
                                               "PenDragEvent",
                                               "EyeTrackingEvent",
                                               "EyeMode2Event",
                                               "NoseDirectionTrackingEventNoseBox",
                                               "MoveNoseBoxEvent",
                                               "NoseScrollEvent",
                                               "NoseZoomEvent",
                                               "ExerciseEvent",
                                               "ExtremityTriggerEvent",
                                               "ExtremityWalkingEvent",
                                               "GamepadMode1Event",
                                               "GamepadMode2Event",
                                               "GamepadMode3Event"};
    EXPECT_EQ(names, expected);
}

// Types without an entry in `args` are built from a null JSON value, so their factories must
// accept having no arguments at all. The types listed need their required arguments.
TEST(GestureEventsRegistry, BuildsEveryTypeFromValidArgs) {
    testing::TempDataDir data;
    const std::map<std::string, ordered_json> args = {
        {"ClickPressEvent", {{"gesture_type", "index_pinch"}}},
        {"SingleHandExclusiveClickPressEvent", {{"gesture_type", "index_pinch"}}},
        {"TouchPressEvent", {{"gesture_type", "index_pinch"}}},
        {"PenDragEvent", {{"gesture_type", "index_pinch"}}},
        {"GesturesActiveEvent",
         {{"desired_gesture_states", {{"hand", {{"fist", true}}}}}, {"frames_nr", 2}}},
        {"PalmHeightChangeEvent", {{"active_level", 1}}},
        {"IdleStateChangeEvent", {{"currently_idle", true}}},
        {"SpeechEvent", {{"phrase", "copy that"}, {"hotkey_combo", {"ctrl", "c"}}}},
        {"MoveNoseBoxEvent", {{"phrase", "centre nose box"}}},
        {"SmilingEvent", {{"key", "a"}}},
        {"ExerciseEvent", {{"exercise_name", "squat"}, {"mode", "no_equipment"}}},
        {"ExtremityTriggerEvent", {{"extremity_name", "start_key"}}},
    };
    for (const auto& [name, cls] : GestureEvents::events()) {
        const auto it = args.find(name);
        // ordered_json() is null, not an empty object. ZoomEvent accepts it here, yet rejects an
        // array below.
        const auto event = cls(it == args.end() ? ordered_json() : it->second);
        // ASSERT stops at the first factory that yields null, streaming its name.
        ASSERT_NE(event, nullptr) << name;
    }
    // additional_bodypart_types adds "extra" next to the built-in "hand" type. The gesture set
    // holds only the gesture_type given.
    const auto click = GestureEvents::get_event("ClickPressEvent")(
        ordered_json{{"gesture_type", "fist"}, {"additional_bodypart_types", {"extra"}}});
    EXPECT_NE(std::dynamic_pointer_cast<ClickPressEvent>(click), nullptr);
    EXPECT_EQ(click->get_all_used_gestures(), (NameSet{"fist"}));
    EXPECT_EQ(click->get_bodypart_types(), (NameSet{"hand", "extra"}));
    EXPECT_EQ(click->get_event_trigger_types(), (NameSet{"click", "press", "release"}));
}

// Lookup is exact and case-sensitive: a lower-case first letter, the empty name and names absent
// from the table all fail. The name is kept as its own error part, apart from the message text.
TEST(GestureEventsRegistry, UndefinedNamesFailWithTheNameAsASeparatePart) {
    for (const std::string name :
         {"clickPressEvent", "SimpleGestureEvent", "", "MouthTriggerEvent"}) {
        try {
            // get_event throws by itself, before any factory is called.
            GestureEvents::get_event(name);
            ADD_FAILURE() << name;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.parts(),
                      (std::vector<std::string>{"Attempt to get an undefined event :", name}));
        }
    }
}

TEST(GestureEventsRegistry, RejectsBadArgsNamingTheEvent) {
    testing::TempDataDir data;
    struct Case {
        const char* type;
        ordered_json args;
        const char* message;
    };
    // In the frames_nr 1.5 case an empty desired_gesture_states object is passed, so only the
    // frames_nr check can fail.
    const std::vector<Case> cases = {
        {"ClickPressEvent",
         {{"gesture_type", "fist"}, {"gesture", "x"}},
         "ClickPressEvent() got an unexpected keyword argument gesture"},
        {"ClickPressEvent", ordered_json::object(),
         "ClickPressEvent() missing required argument gesture_type"},
        {"ScrollEvent", {{"speed", 1}}, "ScrollEvent() got an unexpected keyword argument speed"},
        {"TouchPressEvent",
         {{"gesture_type", 3}},
         "TouchPressEvent() argument gesture_type must be a text"},
        {"GesturesActiveEvent",
         {{"frames_nr", 2}},
         "GesturesActiveEvent() missing required argument desired_gesture_states"},
        {"GesturesActiveEvent",
         {{"desired_gesture_states", {{"hand", {{"fist", 1}}}}}},
         "GesturesActiveEvent() argument desired_gesture_states must be a map of gesture names "
         "to true or false"},
        {"GesturesActiveEvent",
         {{"desired_gesture_states", ordered_json::object()}, {"frames_nr", 1.5}},
         "GesturesActiveEvent() argument frames_nr must be a whole number"},
        {"IdleStateChangeEvent",
         {{"currently_idle", 0}},
         "IdleStateChangeEvent() argument currently_idle must be true or false"},
        {"PalmHeightChangeEvent",
         {{"active_level", "2"}},
         "PalmHeightChangeEvent() argument active_level must be a whole number"},
        {"ZoomEvent", ordered_json::array(), "ZoomEvent() arguments must be an object"},
        {"SpeechEvent", ordered_json::object(), "SpeechEvent() missing required argument phrase"},
        {"SpeechEvent",
         {{"phrase", "copy"}, {"hotkey_combo", "ctrl+c"}},
         "SpeechEvent() argument hotkey_combo must be a list of texts"},
        {"SpeechEvent",
         {{"phrase", "copy"}, {"hotkey_combo", {"ctrl", 3}}},
         "SpeechEvent() argument hotkey_combo must be a list of texts"},
        {"MoveNoseBoxEvent", {{"phrase", 1}}, "MoveNoseBoxEvent() argument phrase must be a text"},
        {"OpenMouthEvent", {{"key", 4}}, "OpenMouthEvent() argument key must be a text"},
        {"NoseScrollEvent",
         {{"speed", 1}},
         "NoseScrollEvent() got an unexpected keyword argument speed"},
    };
    for (const auto& c : cases) {
        try {
            // get_event succeeds here; it is the factory call that must throw TypeError.
            GestureEvents::get_event(c.type)(c.args);
            ADD_FAILURE() << c.type << " " << c.args.dump();
        } catch (const TypeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// For each type, one setting is deleted from config.json and construction must fail with KeyError.
// The file is restored afterwards.
TEST(GestureEventsRegistry, MissingSettingsFailConstruction) {
    testing::TempDataDir data;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ScrollEvent", "events/scroll/frames_for_switch"},
        {"ZoomEvent", "events/zoom/movement_threshold"},
        {"HandDepthClickEvent", "events/hand_depth_click/max_duration"},
        {"IdleStateChangeEvent", "events/idle_state_change/frames_for_switch"},
        {"PalmHeightChangeEvent", "events/palm_height_change/levels"},
        {"KeyboardActiveEvent", "events/keyboard/landmarks"},
        {"KeyboardClickEvent", "events/keyboard/gesture_type"},
        {"SmilingEvent", "events/mouth_events/trigger_count"},
        {"NoseDirectionTrackingEvent", "events/nose_tracking/scaling_factor"},
        {"NoseDirectionTrackingEventNoseBox", "events/nose_tracking/nose_box_percentage_size"},
        {"NoseScrollEvent", "events/nose_scroll/change_direction"},
        {"NoseZoomEvent", "events/zoom/frames_for_switch"},
        {"EyeTrackingEvent", "modules/eye/num_to_denoise"},
        {"EyeMode2Event", "modules/eye/gestures_max_pos_queue"},
    };
    for (const auto& [type, path] : cases) {
        const auto file = data.path() / "config.json";
        ordered_json doc = ordered_json::parse(std::ifstream(file));
        const auto before = doc;
        // Splits the path at its last slash. "events/scroll/frames_for_switch" gives the pointer
        // "/events/scroll" and the key "frames_for_switch".
        const auto slash = path.rfind('/');
        // json_pointer requires the leading slash.
        std::string parent = "/";
        parent += path.substr(0, slash);
        // Removes only that key, keeping its siblings, so exactly one setting is missing.
        doc[ordered_json::json_pointer(parent)].erase(path.substr(slash + 1));
        std::ofstream(file) << doc.dump(4);
        // Reload so the next construction reads the edited file.
        Config::instance().reload();
        try {
            GestureEvents::get_event(type)(ordered_json());
            ADD_FAILURE() << type;
        } catch (const KeyError& e) {
            EXPECT_STREQ(e.what(), "JSON path does not exist");
        }
        // Restore before the next case. Otherwise deletions would pile up, and a later type could
        // fail on an earlier case's missing key instead of its own.
        std::ofstream(file) << before.dump(4);
        Config::instance().reload();
    }
    // Confirms the restore left a complete config: building PenDragEvent must now succeed.
    try {
        GestureEvents::get_event("PenDragEvent")(ordered_json{{"gesture_type", "fist"}});
    } catch (...) {
        ADD_FAILURE() << "settings restored, yet construction failed";
    }
}

}  // namespace
}  // namespace vantor::registry_test
