// The exercise, extremity, walking and gamepad handlers against the recording backend, with the
// dispatcher stepped on a fake clock: what each action type sends and when, the counters and
// circles they keep, that every clear lets go of the keys still down, and their registration.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "gesture_event_handlers/body_actions_test_support.hpp"
#include "gesture_event_handlers/directx_actions.hpp"
#include "gesture_event_handlers/exercise_actions.hpp"
#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_actions.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"
#include "gesture_event_handlers/extremity_walking.hpp"
#include "gesture_event_handlers/gamepad_actions.hpp"
#include "gesture_event_handlers/gesture_event_handlers.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "tools/config.hpp"

namespace vantor::body_actions_test {
namespace {

using Calls = std::vector<std::string>;
using Strings = std::vector<std::string>;
using nlohmann::ordered_json;

// Scan codes of the keys used below.
constexpr const char* kW = "scan 0x11";
constexpr const char* kA = "scan 0x1e";
constexpr const char* kD = "scan 0x20";
constexpr const char* kS = "scan 0x1f";
constexpr const char* kEnter = "scan 0x1c";
constexpr const char* kSpace = "scan 0x39";
// The recorded strings must match the backend's text exactly, including this key's extra prefix.
constexpr const char* kUp = "scan e0 0x48";

// Each expected call is the key's scan-code text followed by its direction, in the form the
// recording backend reports.
std::string down(const char* key) { return std::string(key) + " down"; }
std::string up(const char* key) { return std::string(key) + " up"; }

// The targets the gamepad modes show, with centres inside the 640 x 480 frame.
const Strings kTenTargets = {"left_walking", "right_walking", "up_walking",  "down_walking",
                             "down_button",  "right_button",  "left_button", "up_button",
                             "start_key",    "quit_key"};

// The fixture's gym mode has squat and jumping_jack activated and lunge not, so a counter built
// from the settings reads "squat:0 jumping_jack:0". The display and the circles draw on one
// OverlayView, whose counters and circles lists keep every drawing in order.
class BodyActions : public ::testing::Test {
  protected:
    BodyActions() {
        data.set("modules/body/mode", "gym");
        data.set("body_gestures/exercises/gym",
                 ordered_json{{"squat", {{"activated", true}}},
                              {"lunge", {{"activated", false}}},
                              {"jumping_jack", {{"activated", true}}}});
    }
    // Returns the calls recorded since the previous call and forgets them, so a bare sent()
    // discards leftovers before the next check.
    Calls sent() { return keys.sent(); }
    // Advances the fake clock by s seconds, then drains like sent(); this is how the delayed
    // key-up of a key press is seen.
    Calls sent_after(double s) { return keys.sent_after(s); }
    // The keys the input backend still has down, in the order they were pressed.
    Strings held() const { return keys.input->held(); }

    testing::HandlerData data;
    testing::RecordedKeys keys;
    std::shared_ptr<testing::OverlayView> view = std::make_shared<testing::OverlayView>();
    // display and circles are built after view because members are initialised in declaration
    // order.
    std::shared_ptr<ExerciseDisplay> display = std::make_shared<ExerciseDisplay>(view);
    std::shared_ptr<ExtremityCircles> circles = std::make_shared<ExtremityCircles>(view);
};

// ---- Exercise actions ----

class ExerciseActionsTest : public BodyActions {
  protected:
    ExerciseActions actions{display, keys.dispatcher};
};

// Shows which action types send keys on trigger, and that the counter is drawn whatever the type.
TEST_F(ExerciseActionsTest, EachActionTypeActsOnItsRepetitionsAndAlwaysCounts) {
    struct Case {
        const char* action;
        bool matching_count;
        Calls now;
        Calls after_press;  // 0.1 s later
    };
    const Case cases[] = {
        {"key_press", true, {down(kSpace)}, {up(kSpace)}},
        {"key_press", false, {}, {}},
        {"left_click", true, {"click left"}, {}},
        {"left_click", false, {}, {}},
        {"right_click", true, {"click right"}, {}},
        {"right_click", false, {}, {}},
        // A key-down goes out whatever matching_count says.
        {"key_down", false, {down(kSpace)}, {}},
        {"double_click", true, {}, {}},
        {"Key_press", true, {}, {}},
    };
    // The count grows by one per case, so each counter line shows the count passed in rather than
    // a tally kept by the handler.
    std::int64_t repeats = 0;
    for (const Case& c : cases) {
        ++repeats;
        actions.trigger_action("squat", c.matching_count, c.action, repeats, "space");
        const std::string what = std::string(c.action) + (c.matching_count ? " matching" : "");
        EXPECT_EQ(sent(), c.now) << what;
        EXPECT_EQ(sent_after(0.1), c.after_press) << what;
        EXPECT_EQ(view->counters.back(), "squat:" + std::to_string(repeats)) << what;
        // The release lets a key_down case's key go up before the next case, and the following
        // sent() throws that key-up away.
        actions.release_action(c.action, "space");
        sent();
    }
    // No key: nothing sent, still counted; no count: the counter stays.
    actions.trigger_action("squat", true, "key_press", 20);
    // A count of nullopt leaves the counter as it was, so it still reads 20.
    actions.trigger_action("squat", true, "key_down", std::nullopt);
    EXPECT_TRUE(sent_after(0.1).empty());
    EXPECT_EQ(view->counters.back(), "squat:20");
    EXPECT_TRUE(held().empty());
}

TEST_F(ExerciseActionsTest, AKeyDownExerciseHoldsItsKeyUntilReleasedAndEveryReleasePrints) {
    ::testing::internal::CaptureStdout();
    actions.trigger_action("walking", false, "key_down", 1, "w");
    actions.held_action("key_down", "w");
    actions.held_action("key_down", "w");
    // The trigger's key-down and one more per held call give three downs, while held() below shows
    // the key only once.
    EXPECT_EQ(sent(), (Calls{down(kW), down(kW), down(kW)}));
    EXPECT_EQ(held(), Strings{kW});
    actions.release_action("key_down", "w");
    EXPECT_EQ(sent(), Calls{up(kW)});
    // Other types: held sends nothing, release only prints.
    actions.held_action("key_press", "w");
    actions.release_action("key_press", "w");
    actions.release_action("left_click");
    EXPECT_TRUE(sent_after(0.2).empty());
    // One line for the key_down release and one each for the key_press and left_click releases.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "RELEASED\nRELEASED\nRELEASED\n");
    EXPECT_TRUE(held().empty());
}

// A set draws only while nothing is shown; a clear always draws an empty counter and turns the
// flag off.
TEST_F(ExerciseActionsTest, TheCountersShowTheModesActivatedExercisesOnceUntilCleared) {
    // A clear before anything was shown still empties the overlay.
    actions.clear_exercise_display();
    EXPECT_EQ(view->counters, Strings{""});
    actions.set_exercise_display();
    EXPECT_TRUE(actions.exercises_displaying());
    // Shown already: another list changes nothing.
    actions.set_exercise_display(Strings{"other"});
    // A trigger of an exercise that is not activated adds its line at the end.
    actions.trigger_action("lunge", true, "none", 1);
    EXPECT_EQ(view->counters,
              (Strings{"", "squat:0 jumping_jack:0", "squat:0 jumping_jack:0 lunge:1"}));
    actions.clear_exercise_display();
    EXPECT_FALSE(actions.exercises_displaying());
    // Once cleared, a list passed in replaces the settings' activated exercises.
    actions.set_exercise_display(Strings{"plank"});
    EXPECT_EQ(view->counters.back(), "plank:0");
}

TEST_F(ExerciseActionsTest, AMissingModeIsAnErrorAndTheNextCallTriesAgain) {
    // Neither failure below turns the display flag on or draws anything, so a later call with good
    // settings starts from scratch.
    data.set("modules/body/mode", "nosuch");
    try {
        actions.set_exercise_display();
        ADD_FAILURE() << "a missing mode was accepted";
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "JSON path does not exist");
    }
    data.set("body_gestures/exercises/nosuch", ordered_json{{"plank", {{"key", "a"}}}});
    try {
        actions.set_exercise_display();
        ADD_FAILURE() << "an entry without activated was accepted";
    } catch (const KeyError& e) {
        // An entry without "activated" raises a KeyError whose message names that field.
        EXPECT_NE(std::string(e.what()).find("activated"), std::string::npos);
    }
    EXPECT_FALSE(actions.exercises_displaying());
    EXPECT_TRUE(view->counters.empty());
    data.set("modules/body/mode", "gym");
    actions.set_exercise_display();
    EXPECT_EQ(view->counters, Strings{"squat:0 jumping_jack:0"});
}

// Two exercises each hold a key_down key; the clear releases both in the order they were pressed.
TEST_F(ExerciseActionsTest, AClearDuringAHeldKeyDownExerciseReleasesItsKeys) {
    actions.set_exercise_display();
    actions.trigger_action("squat", true, "key_down", 1, "w");
    actions.held_action("key_down", "w");
    actions.trigger_action("jumping_jack", true, "key_down", 1, "a");
    sent();
    EXPECT_EQ(held(), (Strings{kW, kA}));
    actions.clear_exercise_display();
    EXPECT_EQ(sent(), (Calls{up(kW), up(kA)}));
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(view->counters.back(), "");
    // Nothing is left to release a second time.
    actions.clear_exercise_display();
    EXPECT_TRUE(sent().empty());
}

// ---- Extremity actions ----

class ExtremityActionsTest : public BodyActions {
  protected:
    // Every test here starts with these two circles shown, so a set_extremity_circles call inside
    // a test is ignored until a clear.
    void SetUp() override { actions.set_extremity_circles(Strings{"up_walking", "start_key"}); }
    ExtremityActions actions{circles, keys.dispatcher};
};

// The circle text is name[x,y] followed by + and the count while touched, or − and the count after
// release.
TEST_F(ExtremityActionsTest, EachActionTypeSendsAtItsPhaseOfTheTouch) {
    struct Case {
        const char* action;
        const char* key;
        Calls at_trigger;
        Calls at_held;
        Calls at_release;
        Calls after_press;  // 0.1 s after the release
    };
    const Case cases[] = {
        {"key_down", "w", {down(kW)}, {down(kW)}, {up(kW)}, {}},
        {"key_press", "w", {}, {}, {down(kW)}, {up(kW)}},
        {"left_click", nullptr, {}, {}, {"click left"}, {}},
        {"right_click", nullptr, {}, {}, {"click right"}, {}},
        {"double_click", "w", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // A null key in the table becomes nullopt, so the clicks pass no key.
        const std::optional<std::string> key =
            c.key ? std::optional<std::string>(c.key) : std::nullopt;
        actions.trigger_action("start_key", c.action, 2, key);
        EXPECT_EQ(sent(), c.at_trigger) << c.action;
        // The trigger colours start_key with its count 2 and leaves up_walking at −0.
        EXPECT_EQ(view->circles.back(), "up_walking[150,145]-0 start_key[230,90]+2") << c.action;
        actions.held_action(c.action, key);
        EXPECT_EQ(sent(), c.at_held) << c.action;
        // The release redraws start_key with its own count 3.
        actions.release_action("start_key", c.action, 3, key);
        EXPECT_EQ(sent(), c.at_release) << c.action;
        EXPECT_EQ(view->circles.back(), "up_walking[150,145]-0 start_key[230,90]-3") << c.action;
        EXPECT_EQ(sent_after(0.1), c.after_press) << c.action;
    }
    EXPECT_TRUE(held().empty());
}

// One key-down comes from the trigger and one from each held call; the release sends the single
// key-up.
TEST_F(ExtremityActionsTest, AKeyDownTouchOfTwoAndAHalfSecondsGivesThreeDownsAndOneUp) {
    actions.trigger_action("up_walking", "key_down", 0, "up");
    actions.held_action("key_down", "up");
    actions.held_action("key_down", "up");
    actions.release_action("up_walking", "key_down", 1, "up");
    EXPECT_EQ(sent(), (Calls{down(kUp), down(kUp), down(kUp), up(kUp)}));
    EXPECT_TRUE(held().empty());
}

TEST_F(ExtremityActionsTest, TheCirclesAreShownOnceUntilCleared) {
    EXPECT_TRUE(actions.circles_displaying());
    // Already shown, so neither call draws: the circles list still holds just the SetUp drawing.
    actions.set_extremity_circles(Strings{"quit_key"});
    actions.set_extremity_circles();
    EXPECT_EQ(view->circles, Strings{"up_walking[150,145]-0 start_key[230,90]-0"});
    actions.clear_extremity_circles();
    EXPECT_FALSE(actions.circles_displaying());
    // Without names: every activated trigger of the settings, in stored order.
    data.set("body_gestures/extremity_triggers/right_walking/activated", false);
    actions.set_extremity_circles();
    ASSERT_EQ(view->circles.size(), 3u);
    EXPECT_EQ(view->circles.back().find("left_walking[85,210]-0 up_walking[150,145]-0"), 0u);
    EXPECT_EQ(view->circles.back().find("right_walking"), std::string::npos);
    actions.clear_extremity_circles();
    // No trigger activated: an empty set, shown, so a list waits for the next clear.
    const auto every_trigger = Config::instance().get_data("body_gestures/extremity_triggers");
    for (const auto& [name, entry] : every_trigger.items()) {
        data.set("body_gestures/extremity_triggers/" + name + "/activated", false);
    }
    actions.set_extremity_circles();
    EXPECT_EQ(view->circles.back(), "");
    EXPECT_TRUE(actions.circles_displaying());
    actions.set_extremity_circles(Strings{"quit_key"});
    EXPECT_EQ(view->circles.back(), "");
}

// A name missing from the settings fails, and so does an entry that has coordinates but no
// "activated" field; neither failure leaves the flag on.
TEST_F(ExtremityActionsTest, AFailedSetLeavesTheFlagOff) {
    actions.clear_extremity_circles();
    EXPECT_THROW(actions.set_extremity_circles(Strings{"nosuch"}), KeyError);
    EXPECT_FALSE(actions.circles_displaying());
    data.set("body_gestures/extremity_triggers/quit_key", ordered_json{{"coordinates", {1, 2}}});
    EXPECT_THROW(actions.set_extremity_circles(), KeyError);
    EXPECT_FALSE(actions.circles_displaying());
}

// The key_down touch is still held when the circles are cleared, and the clear sends its key-up.
TEST_F(ExtremityActionsTest, AClearDuringATouchReleasesItsKey) {
    actions.trigger_action("start_key", "key_down", 0, "enter");
    actions.held_action("key_down", "enter");
    sent();
    EXPECT_EQ(held(), Strings{kEnter});
    actions.clear_extremity_circles();
    EXPECT_EQ(sent(), Calls{up(kEnter)});
    EXPECT_EQ(view->circles.back(), "");
    EXPECT_TRUE(held().empty());
}

// ---- Walking actions ----

class WalkingActionsTest : public BodyActions {
  protected:
    // The walking handler draws on the same display and circles as the others and sends through
    // the same dispatcher.
    ExtremityWalkingActions actions{display, circles, keys.dispatcher};
};

// set_displays draws "walking:0", and a trigger with count 0 draws "walking:0" again. Held calls
// and the release leave the counter alone.
TEST_F(WalkingActionsTest, WalkingHoldsTheKeyAndCountsTheSteps) {
    actions.set_displays();
    actions.walking_trigger_action(0, "w");
    for (int i = 0; i < 3; ++i) actions.held_action("w");
    actions.walking_release_action("w");
    EXPECT_EQ(sent(), (Calls{down(kW), down(kW), down(kW), down(kW), up(kW)}));
    EXPECT_EQ(view->counters, (Strings{"walking:0", "walking:0"}));
    actions.walking_trigger_action(3, "w");
    EXPECT_EQ(view->counters.back(), "walking:3");
    actions.walking_release_action("w");
    sent();
    EXPECT_TRUE(held().empty());
}

// The walking handler starts the key-down before the counter changes, the gamepad the other way.
TEST_F(BodyActions, WalkingKeysAndTheCounterGoOutInTheirOrder) {
    ExtremityWalkingActions walking{display, circles, keys.dispatcher};
    auto keyboard = std::make_shared<keyboard::Keyboard>(keys.dispatcher, [](double) {});
    GamepadActions gamepad{display, circles, keyboard};
    std::vector<std::size_t> queued_at_send;
    // pending() is read each time the view sends an overlay update. A 1 means the walking key-down
    // was queued but not yet sent when the counter changed; a 0 means the gamepad had queued
    // nothing yet.
    view->on_send = [&] { queued_at_send.push_back(keys.dispatcher->pending()); };
    walking.walking_trigger_action(3, "w");
    EXPECT_EQ(sent(), Calls{down(kW)});
    gamepad.walking_trigger_action(4, {"w", "d"});
    EXPECT_EQ(sent(), (Calls{down(kW), down(kD)}));
    EXPECT_EQ(queued_at_send, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(view->counters, (Strings{"walking:3", "walking:4"}));
    // Each handler lets go of what it sent down.
    walking.clear_display();
    gamepad.clear_display();
    // Each handler tracks its own keys, so W goes up twice: once for the walking handler and once
    // for the gamepad, followed by the gamepad's D.
    EXPECT_EQ(sent(), (Calls{up(kW), up(kW), up(kD)}));
    EXPECT_TRUE(held().empty());
}

TEST_F(WalkingActionsTest, ADirectionChangeLeavesNoKeyDown) {
    actions.set_displays();
    actions.walking_trigger_action(1, "w");
    // Touching left_walking colours its circle, and the next held call names the new direction key
    // "a".
    actions.extremity_trigger_action("left_walking", 1);
    actions.held_action("a");
    EXPECT_EQ(sent(), (Calls{down(kW), down(kA)}));
    actions.extremity_release_action("left_walking", 1);
    EXPECT_EQ(view->circles,
              (Strings{"left_walking[85,210]-0 right_walking[215,210]-0 up_walking[150,145]-0 "
                       "down_walking[150,275]-0",
                       "left_walking[85,210]+1 right_walking[215,210]-0 up_walking[150,145]-0 "
                       "down_walking[150,275]-0",
                       "left_walking[85,210]-1 right_walking[215,210]-0 up_walking[150,145]-0 "
                       "down_walking[150,275]-0"}));
    // The release names the new key; the old one goes up too.
    actions.walking_release_action("a");
    EXPECT_EQ(sent(), (Calls{up(kA), up(kW)}));
    EXPECT_TRUE(held().empty());
}

// A second set draws nothing, and a clear draws only when this handler has something shown.
TEST_F(WalkingActionsTest, TheDisplaysAreSetOnceEachAndClearedByTheirOwner) {
    actions.set_displays();
    actions.set_displays();
    EXPECT_EQ(view->circles.size(), 1u);
    EXPECT_EQ(view->counters, Strings{"walking:0"});
    actions.clear_display();
    EXPECT_EQ(view->circles.back(), "");
    EXPECT_EQ(view->counters.back(), "");
    // Nothing shown by this handler: a clear sends nothing.
    actions.clear_display();
    // One circle drawing from the set and one from the first clear; the second clear added
    // nothing.
    EXPECT_EQ(view->circles.size(), 2u);
    EXPECT_EQ(view->counters.size(), 2u);
    actions.set_displays();
    EXPECT_EQ(view->counters.back(), "walking:0");
    EXPECT_TRUE(actions.circles_displaying());
}

TEST_F(WalkingActionsTest, AFailedCircleSetLeavesBothDisplaysOff) {
    // down_walking is given without coordinates. The circles fail before the counter is drawn, so
    // neither flag is left on.
    data.set("body_gestures/extremity_triggers/down_walking", ordered_json{{"activated", true}});
    EXPECT_THROW(actions.set_displays(), KeyError);
    EXPECT_FALSE(actions.circles_displaying());
    EXPECT_FALSE(actions.exercises_displaying());
    EXPECT_TRUE(view->counters.empty());
}

// The walking key "up" and the held key "d" both go up on the clear, in the order pressed.
TEST_F(WalkingActionsTest, AClearMidWalkReleasesTheKey) {
    actions.set_displays();
    actions.walking_trigger_action(2, "up");
    actions.held_action("d");
    sent();
    actions.clear_display();
    EXPECT_EQ(sent(), (Calls{up(kUp), up(kD)}));
    EXPECT_TRUE(held().empty());
}

// The exercise handler's clear empties the counter the walking handler shows. A walking trigger
// with no key then redraws the counter and sends nothing.
TEST_F(WalkingActionsTest, TheCounterIsSharedWithTheExerciseHandler) {
    ExerciseActions exercises{display, keys.dispatcher};
    exercises.set_exercise_display();
    exercises.trigger_action("squat", true, "none", 4);
    actions.set_displays();
    EXPECT_EQ(view->counters.back(), "walking:0");
    // The exercise handler's clear removes the walking counter; an update brings it back.
    exercises.clear_exercise_display();
    actions.walking_trigger_action(1, std::nullopt);
    EXPECT_EQ(view->counters, (Strings{"squat:0 jumping_jack:0", "squat:4 jumping_jack:0",
                                       "walking:0", "", "walking:1"}));
    EXPECT_TRUE(sent().empty());
}

// ---- Gamepad actions ----

class GamepadActionsTest : public BodyActions {
  protected:
    std::shared_ptr<keyboard::Keyboard> keyboard =
        std::make_shared<keyboard::Keyboard>(keys.dispatcher, [](double) {});
    GamepadActions actions{display, circles, keyboard};
};

// An empty key list only updates the counter, and each named key goes down in list order.
TEST_F(GamepadActionsTest, WalkingSendsItsKeyListsAndCounts) {
    actions.set_displays(kTenTargets);
    actions.walking_trigger_action(5, {});
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(view->counters.back(), "walking:5");
    actions.walking_trigger_action(1, {"w", "d"});
    actions.held_action({"w", "d"});
    EXPECT_EQ(sent(), (Calls{down(kW), down(kD), down(kW), down(kD)}));
    EXPECT_EQ(view->counters.back(), "walking:1");
    // A release names keys never pressed too.
    actions.walking_release_action({"d", "w", "s"});
    EXPECT_EQ(sent(), (Calls{up(kD), up(kW), up(kS)}));
    EXPECT_TRUE(held().empty());
}

// A target triggered without a key only colours its circle; a button with a key sends a down on
// trigger and on each held call.
TEST_F(GamepadActionsTest, TargetsColourTheirCircleAndButtonsHoldTheirKey) {
    actions.set_displays({"left_walking", "start_key"});
    actions.extremity_trigger_action("left_walking", 2);
    EXPECT_TRUE(sent().empty());
    actions.extremity_trigger_action("start_key", 0, "enter");
    actions.held_action({"enter"});
    EXPECT_EQ(sent(), (Calls{down(kEnter), down(kEnter)}));
    EXPECT_EQ(view->circles.back(), "left_walking[85,210]+2 start_key[230,90]+0");
    // A release without a key sends no key-up.
    actions.extremity_release_action("left_walking", 3);
    EXPECT_TRUE(sent().empty());
    actions.extremity_release_action("start_key", 1, "enter");
    EXPECT_EQ(sent(), Calls{up(kEnter)});
    EXPECT_EQ(view->circles.back(), "left_walking[85,210]-3 start_key[230,90]-1");
    EXPECT_TRUE(held().empty());
}

// The exercise handler's clear empties the gamepad's counter, which is the "" below. The gamepad
// still counts that counter as its own, so its clear draws "" again.
TEST_F(GamepadActionsTest, TheDisplaysAreSetOnceEachAndClearedByTheirOwner) {
    actions.set_displays(kTenTargets);
    ExerciseActions exercises{display, keys.dispatcher};
    exercises.clear_exercise_display();
    // Circles shown already: another list leaves them alone.
    actions.set_displays({"start_key"});
    EXPECT_EQ(view->circles.size(), 1u);
    EXPECT_EQ(view->counters, (Strings{"walking:0", ""}));
    actions.clear_display();
    EXPECT_EQ(view->circles.back(), "");
    EXPECT_EQ(view->counters.back(), "");
    EXPECT_FALSE(actions.circles_displaying());
    // After the clear, the new list is drawn in place of the ten targets.
    actions.set_displays({"start_key"});
    EXPECT_EQ(view->circles.back(), "start_key[230,90]-0");
}

// The calls each gamepad mode's event makes, ending in the event's forced end or not: no key is
// left down.
TEST_F(GamepadActionsTest, EveryModeLeavesNoKeyDown) {
    struct Case {
        const char* what;
        std::function<void(GamepadActions&)> calls;
        Calls last_sent;  // what the last step sent
    };
    // Each case's calls are those of one gamepad mode, and last_sent is the tail of what they
    // send.
    const Case cases[] = {
        {"mode 1: a direction change, then the walking release names the new key",
         [](GamepadActions& g) {
             g.walking_trigger_action(1, {"up"});
             g.extremity_trigger_action("left_walking", 1);
             g.held_action({"a"});
             g.extremity_release_action("left_walking", 1);
             g.walking_release_action({"a"});
         },
         {up(kA), up(kUp)}},
        {"mode 1: a button held across the end of walking stays down until its release",
         [&](GamepadActions& g) {
             g.walking_trigger_action(1, {"w"});
             g.extremity_trigger_action("start_key", 0, "enter");
             g.held_action({"w"});
             g.held_action({"enter"});
             g.walking_release_action({"w"});
             sent();
             EXPECT_EQ(held(), Strings{kEnter});
             g.extremity_release_action("start_key", 1, "enter");
         },
         {up(kEnter)}},
        {"mode 2: the release names every direction and button key",
         [](GamepadActions& g) {
             g.walking_trigger_action(1, {"a"});
             g.held_action({"a", "w"});
             g.extremity_trigger_action("down_button", 0, "s");
             // Every listed key gets a key-up, duplicates and keys never pressed included, in list
             // order; "esc" records as scan 0x01.
             g.walking_release_action({"a", "d", "w", "s", "s", "d", "a", "w", "enter", "esc"});
             g.extremity_release_action("down_button", 1, "s");
         },
         {up(kA), up(kD), up(kW), up(kS), up(kS), up(kD), up(kA), up(kW), up(kEnter),
          "scan 0x01 up", up(kS)}},
        {"mode 3: forced end mid-walk with a button held",
         [](GamepadActions& g) {
             g.walking_trigger_action(1, {"up"});
             g.extremity_trigger_action("left_walking", 0, "a");
             g.held_action({"up"});
             g.held_action({"a"});
             g.clear_display();
         },
         {up(kUp), up(kA)}},
        {"mode 3: the event's own releases, then its clear",
         [](GamepadActions& g) {
             g.walking_trigger_action(1, {"up"});
             g.extremity_trigger_action("quit_key", 0, "esc");
             g.walking_release_action({"up"});
             g.extremity_release_action("quit_key", 0, "esc");
             g.clear_display();
         },
         {up(kUp), "scan 0x01 up"}},
    };
    for (const Case& c : cases) {
        actions.set_displays(kTenTargets);
        // Drops the calls recorded so far, so sent() below returns only this case's calls.
        keys.input->clear_calls();
        c.calls(actions);
        const Calls all = sent();
        ASSERT_GE(all.size(), c.last_sent.size()) << c.what;
        EXPECT_EQ(Calls(all.end() - static_cast<std::ptrdiff_t>(c.last_sent.size()), all.end()),
                  c.last_sent)
            << c.what;
        EXPECT_TRUE(held().empty()) << c.what;
        // Resets the displays for the next case's set_displays; the check after it shows no key
        // was still tracked.
        actions.clear_display();
        EXPECT_TRUE(sent().empty()) << c.what << ": nothing left to release";
    }
}

// ---- The default settings ----

TEST(BodyActionsDefaults, EveryDefaultTargetAndExerciseIsShownAndSendsAKnownKey) {
    // The settings stay as loaded, so the checks cover the shipped triggers and exercise modes.
    testing::HandlerData data;  // the repository's settings, unchanged
    testing::RecordedKeys keys;
    auto view = std::make_shared<testing::OverlayView>();
    auto circles = std::make_shared<ExtremityCircles>(view);
    ExtremityActions extremity{circles, keys.dispatcher};
    extremity.set_extremity_circles();
    Strings shown;
    for (const auto& c : circles->circles()) {
        shown.push_back(c.name);
        const auto& xy = c.centre.as_list();
        // Every circle centre must fall strictly inside the 640 by 480 frame.
        EXPECT_TRUE(xy[0].as_number() > 0 && xy[0].as_number() < 640 && xy[1].as_number() > 0 &&
                    xy[1].as_number() < 480)
            << c.name;
    }
    // The gamepad modes' ten targets are among them.
    for (const auto& name : kTenTargets) {
        EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << name;
    }
    const Strings actions = {"key_press", "key_down", "left_click", "right_click"};
    // Each entry must name one of the four sendable actions, and a key action's key must have a
    // scan code on the dispatcher.
    const auto check_entry = [&](const std::string& where, const ordered_json& entry) {
        ASSERT_TRUE(entry.contains("action")) << where;
        const std::string action = entry["action"].get<std::string>();
        EXPECT_NE(std::find(actions.begin(), actions.end(), action), actions.end()) << where;
        if (action.starts_with("key_")) {
            EXPECT_TRUE(
                directx_actions::scan_code_for(entry["key"].get<std::string>(), *keys.dispatcher))
                << where;
        }
    };
    const ordered_json triggers = Config::instance().get_data("body_gestures/extremity_triggers");
    for (const auto& [name, entry] : triggers.items()) check_entry(name, entry);
    // Each exercise mode shows its activated exercises.
    auto display = std::make_shared<ExerciseDisplay>(view);
    ExerciseActions exercises{display, keys.dispatcher};
    const ordered_json modes = Config::instance().get_data("body_gestures/exercises");
    EXPECT_TRUE(modes.contains("no_equipment"));
    for (const auto& [mode, entries] : modes.items()) {
        data.set("modules/body/mode", mode);
        // Clearing first makes each mode's set draw its own list instead of being ignored as
        // already shown.
        exercises.clear_exercise_display();
        exercises.set_exercise_display();
        EXPECT_FALSE(view->counters.back().empty()) << mode;
        for (const auto& [name, entry] : entries.items()) check_entry(mode + "/" + name, entry);
    }
    // The last mode's counter starts at zero counts.
    EXPECT_NE(view->counters.back().find(":0"), std::string::npos);
}

// ---- Registration ----

class BodyHandlerRegistry : public BodyActions {
  protected:
    // The callback ignores its argument; the handlers share this view, input backend and
    // dispatcher.
    GestureEventHandlers handlers{[](std::optional<std::string>) {}, view, keys.input,
                                  keys.dispatcher};
};

TEST_F(BodyHandlerRegistry, EveryFunctionTakesTheArgumentsItsEventPasses) {
    struct Case {
        const char* handler;
        const char* function;
        std::size_t min_args;
        std::optional<std::size_t> max_args;
    };
    const Case cases[] = {
        {"ExerciseActions", "set_exercise_display", 0, 1},
        {"ExerciseActions", "trigger_action", 3, 5},
        {"ExerciseActions", "held_action", 1, 2},
        {"ExerciseActions", "release_action", 1, 2},
        {"ExerciseActions", "clear_exercise_display", 0, 0},
        {"ExtremityActions", "set_extremity_circles", 0, 1},
        {"ExtremityActions", "trigger_action", 2, 4},
        {"ExtremityActions", "held_action", 1, 2},
        {"ExtremityActions", "release_action", 2, 4},
        {"ExtremityActions", "clear_extremity_circles", 0, 0},
        {"ExtremityWalkingActions", "set_displays", 0, 0},
        {"ExtremityWalkingActions", "walking_trigger_action", 2, 2},
        {"ExtremityWalkingActions", "held_action", 1, 1},
        {"ExtremityWalkingActions", "walking_release_action", 1, 1},
        {"ExtremityWalkingActions", "extremity_trigger_action", 2, 2},
        {"ExtremityWalkingActions", "extremity_release_action", 2, 2},
        {"ExtremityWalkingActions", "clear_display", 0, 0},
        {"GamepadActions", "set_displays", 1, 1},
        {"GamepadActions", "walking_trigger_action", 2, 2},
        {"GamepadActions", "held_action", 1, 1},
        {"GamepadActions", "walking_release_action", 1, 1},
        {"GamepadActions", "extremity_trigger_action", 2, 3},
        {"GamepadActions", "extremity_release_action", 2, 3},
        {"GamepadActions", "clear_display", 0, 0},
    };
    // Counts every registered function of the four body handlers, so a newly registered function
    // without a row in the table fails the size check.
    std::size_t rows = 0;
    for (const auto& f : GestureEventHandlers::functions()) {
        for (const char* name :
             {"ExerciseActions", "ExtremityActions", "ExtremityWalkingActions", "GamepadActions"}) {
            rows += f.handler == name;
        }
    }
    EXPECT_EQ(rows, std::size(cases));
    for (const Case& c : cases) {
        const auto arity = GestureEventHandlers::get_handler_func_arity(c.handler, c.function);
        ASSERT_TRUE(arity) << c.handler << "." << c.function;
        EXPECT_EQ(arity->min_args, c.min_args) << c.handler << "." << c.function;
        EXPECT_EQ(arity->max_args, c.max_args) << c.handler << "." << c.function;
    }
    // A misspelled name and a function that belongs to a different handler both give no arity.
    EXPECT_FALSE(
        GestureEventHandlers::get_handler_func_arity("ExerciseActions", "clear_exericse_display"));
    EXPECT_FALSE(
        GestureEventHandlers::get_handler_func_arity("GamepadActions", "set_extremity_circles"));
}

TEST_F(BodyHandlerRegistry, TriggersCheckTheKindsOfTheirArguments) {
    struct Case {
        const char* handler;
        const char* function;
        ValueList args;
    };
    // Each case has one argument of the wrong kind: an int where a bool goes, 1.5 for a count, 5
    // for a key, "1" for a count, a list for a single key, a single key for a list, and a list
    // holding a non-string.
    const Case cases[] = {
        {"ExerciseActions", "trigger_action", {"squat", 1, "key_press", 1, "a"}},
        {"ExerciseActions", "trigger_action", {"squat", true, "key_press", 1.5, "a"}},
        {"ExerciseActions", "held_action", {"key_down", 5}},
        {"ExtremityActions", "trigger_action", {"start_key", "key_down", "1"}},
        {"ExtremityWalkingActions", "walking_trigger_action", {1, ValueList{"w"}}},
        {"GamepadActions", "held_action", {"w"}},
        {"GamepadActions", "walking_release_action", ValueList{Value(ValueList{"w", 1})}},
        {"GamepadActions", "set_displays", ValueList{Value(ValueList{"start_key", false})}},
    };
    for (const Case& c : cases) {
        const TriggerFn fn = handlers.get_handler_func(c.handler, c.function);
        EXPECT_THROW(fn(c.args), TypeError) << c.handler << "." << c.function;
    }
    // A function that takes no arguments refuses one.
    EXPECT_THROW(handlers.get_handler_func("GamepadActions", "clear_display")({1}), TypeError);
    // The kind checks run before any action, so nothing is sent.
    EXPECT_TRUE(sent().empty());
}

TEST_F(BodyHandlerRegistry, TheHandlersShareOneOverlayOfEachKind) {
    const auto resolve = [this](const char* handler, const char* function) {
        return handlers.get_handler_func(handler, function);
    };
    // Each resolution of an extremity function shows its circles, the first time only; an unknown
    // function name shows nothing.
    EXPECT_THROW(resolve("ExtremityActions", "set_extremity_circle"), RuntimeError);
    EXPECT_TRUE(view->circles.empty());
    const auto trigger = resolve("ExtremityActions", "trigger_action");
    const auto clear = resolve("ExtremityActions", "clear_extremity_circles");
    ASSERT_EQ(view->circles.size(), 1u);
    EXPECT_EQ(view->circles[0].find("left_walking[85,210]-0 "), 0u);
    trigger({"start_key", "key_down", 0, "enter"});
    EXPECT_EQ(sent(), Calls{down(kEnter)});
    // The gamepad's set replaces the extremity handler's circles on the same overlay.
    resolve("GamepadActions", "set_displays")(ValueList{Value(ValueList{"quit_key", "start_key"})});
    EXPECT_EQ(view->circles.back(), "quit_key[410,90]-0 start_key[230,90]-0");
    // A null Value as the key colours quit_key with count 1 and sends nothing.
    resolve("GamepadActions", "extremity_trigger_action")({"quit_key", 1, Value()});
    EXPECT_EQ(view->circles.back(), "quit_key[410,90]+1 start_key[230,90]-0");
    // The walking handler's set replaces the gamepad's counter on the same overlay.
    resolve("ExtremityWalkingActions", "set_displays")({});
    // One "walking:0" is the gamepad's counter and the second is the walking handler's.
    EXPECT_EQ(view->counters, (Strings{"walking:0", "walking:0"}));
    resolve("ExerciseActions", "set_exercise_display")({});
    EXPECT_EQ(view->counters.back(), "squat:0 jumping_jack:0");
    // The extremity clear still releases the enter it holds and empties the circles, even though
    // the gamepad drew over them.
    clear({});
    EXPECT_EQ(sent(), Calls{up(kEnter)});
    EXPECT_EQ(view->circles.back(), "");
    // Resolving again after the clear shows the circles again.
    resolve("ExtremityActions", "held_action");
    EXPECT_EQ(view->circles.back().find("left_walking[85,210]-0 "), 0u);
}

TEST_F(BodyHandlerRegistry, ReleasingEverythingLetsGoOfTheKeysTheHandlersHold) {
    handlers.get_handler_func("ExerciseActions",
                              "trigger_action")({"squat", true, "key_down", 1, "w"});
    handlers.get_handler_func("ExtremityActions",
                              "trigger_action")({"start_key", "key_down", 0, "enter"});
    handlers.get_handler_func("ExtremityWalkingActions", "walking_trigger_action")({1, "a"});
    handlers.get_handler_func("GamepadActions", "extremity_trigger_action")({"quit_key", 1, "d"});
    sent();
    EXPECT_EQ(held().size(), 4u);
    // release_all reports true here and leaves no key down.
    EXPECT_TRUE(handlers.release_all());
    sent();
    EXPECT_TRUE(held().empty());
    // The handlers forgot them: their clears have nothing left to send.
    handlers.get_handler_func("ExerciseActions", "clear_exercise_display")({});
    handlers.get_handler_func("GamepadActions", "clear_display")({});
    EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace vantor::body_actions_test
