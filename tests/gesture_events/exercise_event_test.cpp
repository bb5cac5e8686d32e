// The exercise event: repetitions counted per state gesture, matching counts, held keys with a
// hold-over, and letting go of everything on removal.
#include "gesture_events/exercise_event.hpp"

#include <gtest/gtest.h>

#include "body_script.hpp"
#include "core/errors.hpp"

namespace vantor::exercise_event_test {
namespace {

using namespace testing;  // the body scripts

// The five trigger names each exercise event is bound with; RequiresEveryTriggerBound checks that
// required_triggers returns exactly this list, in this order.
const std::vector<std::string> kExerciseTriggers = {"set_exercise_display", "triggered", "held",
                                                    "released", "clear"};
// Setting paths of the two no_equipment exercises. Tests write count_to_activate, action, key and
// state flags under them before building an event, because the event reads them when it is
// constructed.
const std::string kWalkingPath = "body_gestures/exercises/no_equipment/walking";
const std::string kSquatPath = "body_gestures/exercises/no_equipment/squat";

// Builds the event and binds it to the body part with all five triggers. take() then drops the
// calls made while adding, so a test's first frame is compared only against its own expected
// calls.
std::shared_ptr<ExerciseEvent> add_exercise(EventDriver& driver, const std::string& name,
                                            const std::string& mode = "no_equipment") {
    auto event = std::make_shared<ExerciseEvent>(name, mode);
    driver.add(event, kBodyPart, kExerciseTriggers);
    driver.take();
    return event;
}

// The expected triggered call for walking carries the exercise name, whether this repetition
// matches, the action, the running repetition count and the key "up". The first repetition carries
// 1.
Call walking_triggered(std::int64_t repeats, const char* action = "key_down",
                       bool matching = true) {
    return call("triggered", {"walking", matching, action, repeats, "up"});
}
// The held and released calls that a key_down walking exercise makes on "up".
const Call kWalkHeld = call("held", {"key_down", "up"});
const Call kWalkReleased = call("released", {"key_down", "up"});

// With count_to_activate 1, every repetition matches. With 3, only repetitions 1 and 4 match, the
// first of each group of three. The repeat count still rises by one for every repetition.
TEST(ExerciseEvent, CountsEveryRepetitionAndMatchesTheFirstOfEachGroup) {
    TempDataDir data;
    testing::set_body_intervals(data);
    struct Case {
        int count_to_activate;
        std::vector<bool> matching;
    };
    for (const auto& c : std::vector<Case>{{1, {true, true, true, true, true, true}},
                                           {3, {true, false, false, true, false, false}}}) {
        SCOPED_TRACE(c.count_to_activate);
        // Written before the driver and event exist, because the count is read at construction.
        set_setting(data, kSquatPath + "/count_to_activate", c.count_to_activate);
        EventDriver driver({"body"});
        const auto event = add_exercise(driver, "squat");
        // For the squat, only the squat_down state is listed as a used gesture.
        EXPECT_EQ(event->get_all_used_gestures(), NameSet{"squat_down_state"});
        std::vector<Frame> frames;
        for (std::int64_t i = 0; i < 6; ++i) {
            // Each squat frame starts one repetition with repeat count i + 1, so the six squat
            // frames carry 1 to 6.
            frames.push_back({{kSquat},
                              {call("triggered", {"squat", c.matching[static_cast<std::size_t>(i)],
                                                  "key_press", i + 1, "space"})}});
            // The empty frame ends the squat state. A key_press exercise has no hold-over, so the
            // next squat frame is a new repetition.
            frames.push_back({{}, {}});
        }
        run_body_frames(driver, frames);
        EXPECT_FALSE(driver.active());
        // All six repetitions are counted, whether or not they matched.
        EXPECT_EQ(event->repeats(), 6);
    }
}

// Frames are a quarter second apart. Held first comes at frame 3, 0.75 s after the trigger, and
// again at frame 6, 0.75 s after that held, so each held is timed from the one before it.
TEST(ExerciseEvent, HeldComesOnlyWhenMoreThanTheIntervalHasPassed) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    add_exercise(driver, "squat");
    const Call held = call("held", {"key_press", "space"});
    // Trigger at 0; 0.5 s after it is not more than the interval; 0.75 s is.
    run_body_frames(driver,
                    {{{kSquat}, {call("triggered", {"squat", true, "key_press", 1, "space"})}},
                     {{kSquat}, {}},
                     {{kSquat}, {}},
                     {{kSquat}, {held}},
                     {{kSquat}, {}},
                     {{kSquat}, {}},
                     {{kSquat}, {held}},
                     // A key press exercise ends without a call and without a hold-over.
                     {{}, {}}});
    EXPECT_FALSE(driver.active());
}

// Walking is read here with a key_down action, whose key stays down for a hold-over after its
// state ends.
TEST(ExerciseEvent, AKeyDownExerciseHoldsItsKeyOverAfterTheStateEnds) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    const auto event = add_exercise(driver, "walking");
    run_body_frames(driver, {{{kLeft}, {walking_triggered(1)}},
                             // The state ends: the hold-over starts, the key stays down.
                             {{}, {}},
                             // The right leg's time is older than the interval: held.
                             {{}, {kWalkHeld}},
                             {{}, {}},
                             {{}, {}}});
    // Four frames after the state ended, the event is still active and still holding over.
    EXPECT_TRUE(driver.active());
    EXPECT_TRUE(event->holding_over());
    // Exactly the hold-over's length after it started: released.
    run_body_frames(driver, {{{}, {kWalkReleased}}});
    EXPECT_FALSE(driver.active());
}

// A right state that starts and ends during the hold-over is not dropped. It is counted as
// repetition 2 in the same frame as the release, right after it.
TEST(ExerciseEvent, AStateSeenDuringAHoldOverIsCountedRightAfterTheRelease) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    add_exercise(driver, "walking");
    run_body_frames(driver, {{{kLeft}, {walking_triggered(1)}},
                             {{}, {}},
                             {{}, {kWalkHeld}},
                             // Seen during the hold-over, gone again before its end.
                             {{kRight}, {}},
                             {{}, {}},
                             {{}, {kWalkReleased, walking_triggered(2)}}});
    // Counting the waiting state makes the event active again, so the driver keeps it.
    EXPECT_TRUE(driver.active());
}

// The left state ends in the same frame the right one begins. The right one is counted as
// repetition 2 at once, before the hold-over from the left one starts.
TEST(ExerciseEvent, AStateBeginningAsTheLastEndsIsCountedBeforeTheHoldOverStarts) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    const auto event = add_exercise(driver, "walking");
    run_body_frames(driver,
                    {{{kLeft}, {walking_triggered(1)}}, {{kRight}, {walking_triggered(2)}}});
    // The left state's end started the hold-over; the right one waits for it to finish.
    EXPECT_TRUE(event->holding_over());
}

TEST(ExerciseEvent, RemovalLetsGoOfEveryKeyItHolds) {
    TempDataDir data;
    testing::set_body_intervals(data);
    struct Case {
        std::string name;
        std::string action;
        std::vector<Frame> frames;
        std::vector<Call> on_remove;
    };
    // Each case gives the walking action, the frames to run, and the calls removal must make, in
    // order. The display clear always comes last, after one release per counted state still held.
    // So two counted key_press states release "up" twice, while a lone hold-over releases it once.
    const std::vector<Case> cases = {
        {"nothing counted: only the display is cleared", "key_down", {{{}, {}}}, {call("clear")}},
        {"a held key-down state",
         "key_down",
         {{{kLeft}, {walking_triggered(1)}}},
         {kWalkReleased, call("clear")}},
        {"two counted states",
         "key_press",
         {{{kLeft, kRight},
           {walking_triggered(1, "key_press"), walking_triggered(2, "key_press")}}},
         {call("released", {"key_press", "up"}), call("released", {"key_press", "up"}),
          call("clear")}},
        {"during a hold-over the held key is released once",
         "key_down",
         {{{kLeft}, {walking_triggered(1)}}, {{}, {}}},
         {kWalkReleased, call("clear")}},
        {"during a hold-over with another state counted",
         "key_down",
         {{{kLeft, kRight}, {walking_triggered(1), walking_triggered(2)}}, {{kRight}, {}}},
         {kWalkReleased, kWalkReleased, call("clear")}},
    };
    // The action setting is written before add_exercise, so the newly built event reads it.
    expect_removal_calls(cases, [&data](EventDriver& driver, const Case& c) {
        set_setting(data, kWalkingPath + "/action", c.action);
        return add_exercise(driver, "walking");
    });
}

TEST(ExerciseEvent, RemovalClearsTheDisplayEvenWhenAReleaseFails) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    const auto event = add_exercise(driver, "walking");
    run_body_frames(driver, {{{kLeft, kRight}, {walking_triggered(1), walking_triggered(2)}}});
    // With two walking states counted, the helper must return 2. The display must still be cleared
    // even though the release fails.
    EXPECT_EQ(expect_clear_despite_failing_release(driver, *event, "released"), 2);
}

// Each set-up writes its mode to modules/body/mode. After the shoulder press is added, its
// equipment mode replaces the squat's no_equipment.
TEST(ExerciseEvent, SetUpSelectsItsModeAndTheLastOneSetUpWins) {
    TempDataDir data;
    EventDriver driver({"body"});
    add_exercise(driver, "squat");
    EXPECT_EQ(Config::instance().get_data("modules/body/mode"), "no_equipment");
    // Neither of its states activated: no gestures, never active, but it still sets up.
    set_setting(data,
                "body_gestures/exercises/equipment/shoulder_press/states/shoulder_press_up/"
                "activated",
                false);
    const auto press = std::make_shared<ExerciseEvent>("shoulder_press", "equipment");
    // With its state flag off, the shoulder press lists no gestures, so no frame can activate it.
    EXPECT_TRUE(press->get_all_used_gestures().empty());
    driver.add(press, kBodyPart, kExerciseTriggers);
    // Adding still makes the set-up display call, and that is its only call.
    EXPECT_EQ(driver.take(), std::vector<Call>{call("set_exercise_display")});
    EXPECT_EQ(Config::instance().get_data("modules/body/mode"), "equipment");
    EXPECT_FALSE(press->get_state());
}

TEST(ExerciseEvent, RequiresEveryTriggerBound) {
    TempDataDir data;
    // The comparison is of whole vectors, so the order must match kExerciseTriggers as well as its
    // members.
    EXPECT_EQ(ExerciseEvent("squat", "no_equipment").required_triggers(), kExerciseTriggers);
}

// Each case changes one setting, and construction must then throw the given message. The setting
// messages quote the full path, while a missing interval under events/exercise_events gives only
// the generic JSON path error.
TEST(ExerciseEvent, BadSettingsFailAtConstructionNamingThePath) {
    const std::vector<SettingCase> cases = {
        {"a count below 1",
         [](const TempDataDir& d) { set_setting(d, kSquatPath + "/count_to_activate", 0); },
         "Setting \"" + kSquatPath + "/count_to_activate\" must be a whole number of at least 1"},
        {"a count that is not whole",
         [](const TempDataDir& d) { set_setting(d, kSquatPath + "/count_to_activate", 1.5); },
         "Setting \"" + kSquatPath + "/count_to_activate\" must be a whole number of at least 1"},
        {"a state flag that is not a boolean",
         [](const TempDataDir& d) {
             set_setting(d, kSquatPath + "/states/squat_down/activated", "yes");
         },
         "Setting \"" + kSquatPath + "/states/squat_down/activated\" must be true or false"},
        {"a missing action",
         [](const TempDataDir& d) { testing::erase_setting(d, kSquatPath, "action"); },
         "Setting \"" + kSquatPath + "/action\" is missing"},
        {"a missing state flag",
         [](const TempDataDir& d) {
             testing::erase_setting(d, kSquatPath + "/states/squat_down", "activated");
         },
         "Setting \"" + kSquatPath + "/states/squat_down/activated\" is missing"},
        {"a key that is a number",
         [](const TempDataDir& d) { set_setting(d, kSquatPath + "/key", 5); },
         "Setting \"" + kSquatPath + "/key\" must be a key name or null"},
        {"a missing interval",
         [](const TempDataDir& d) {
             testing::erase_setting(d, "events/exercise_events", "hold_key_down_interval");
         },
         "JSON path does not exist"},
    };
    expect_setting_errors(cases, [] { ExerciseEvent("squat", "no_equipment"); });
    // A fresh data directory for the name and mode checks, so none of the cases' changes remain.
    TempDataDir data;
    // An unknown exercise name throws KeyError. A name with a slash, or an empty mode, throws
    // ValueError.
    EXPECT_THROW(ExerciseEvent("skipping", "no_equipment"), KeyError);
    EXPECT_THROW(ExerciseEvent("squat/states", "no_equipment"), ValueError);
    EXPECT_THROW(ExerciseEvent("squat", ""), ValueError);
}

// A key name the key output does not know does not stop construction. The warning printed to
// standard output must quote the key and give its setting path.
TEST(ExerciseEvent, WarnsAboutAKeyTheKeyOutputDoesNotKnow) {
    TempDataDir data;
    set_setting(data, kSquatPath + "/key", "spacebar");
    ::testing::internal::CaptureStdout();
    ExerciseEvent("squat", "no_equipment");
    const auto out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\"spacebar\""), std::string::npos) << out;
    EXPECT_NE(out.find(kSquatPath + "/key"), std::string::npos) << out;
}

}  // namespace
}  // namespace vantor::exercise_event_test
