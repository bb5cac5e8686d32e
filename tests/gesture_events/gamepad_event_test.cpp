// The gamepad modes: walking presses key lists (the walking key in Modes 1 and 3, the touched
// walking targets in Mode 2), buttons hold their own keys, and removal lets go of both.
#include "gesture_events/gamepad_event.hpp"

#include <gtest/gtest.h>

#include "body_script.hpp"
#include "core/errors.hpp"

namespace vantor::gamepad_event_test {
namespace {

using namespace testing;  // the body scripts

// Folder of the settings that give walking targets their keys; tests erase or overwrite entries
// under it to change what a mode reads when it is built.
const std::string kWalkingMap = "events/gamepad_mode_keys/walking_extremities";
// Folder of the settings that give buttons, the start key and the quit key their keys; entries
// added here are checked against the mode's own gesture set.
const std::string kButtonMap = "events/gamepad_mode_keys/button_extremities";

// Every extremity key of Modes 1 and 2, in the order of their gestures.
const Value kAllKeys = keys({"left", "right", "up", "down", "s", "d", "w", "a", "enter", "esc"});

// Builds a fresh mode, adds it with the walking triggers and drops the set_displays call that
// adding produces, so each script's first expected calls are the ones its frames cause.
template <class Mode>
std::shared_ptr<Mode> add_mode(EventDriver& driver) {
    auto event = std::make_shared<Mode>();
    driver.add(event, kBodyPart, kWalkingTriggers);
    driver.take();
    return event;
}

// Expected walking trigger: the repeat count first, then the list of keys the walk presses (empty
// in Mode 2 when no walking target is touched).
Call steps(std::int64_t repeats, std::vector<std::string> list) {
    return call("walking_triggered", {repeats, keys(std::move(list))});
}
// Expected periodic hold call carrying the keys still pressed; in Mode 2 the list can be empty
// once the touched target was left.
Call held(std::vector<std::string> list) { return call("held", {keys(std::move(list))}); }
Call walk_released(std::vector<std::string> list) {
    return call("walking_released", {keys(std::move(list))});
}
// Mode 2 lets go of every extremity key when a walk ends, not just those in its last list.
Call walk_released_all() { return call("walking_released", {kAllKeys}); }
// Without a key: a target whose key does not come with its touch (walking targets in Modes 1 and
// 2, or a target no map names).
Call touched(const char* name, std::int64_t repeats) {
    return call("extremity_triggered", {name, repeats});
}
// With a key: a target that presses its own key, such as a button or, in Mode 3, a walking target
// other than up.
Call touched(const char* name, std::int64_t repeats, const char* key) {
    return call("extremity_triggered", {name, repeats, key});
}
Call left(const char* name, std::int64_t repeats) {
    return call("extremity_released", {name, repeats});
}
Call left(const char* name, std::int64_t repeats, const char* key) {
    return call("extremity_released", {name, repeats, key});
}

// Mode 3 shows nine circles and uses 11 gestures, one fewer than Modes 1 and 2, because up_walking
// is absent from its displays.
TEST(GamepadModes, SetUpShowsEachModesCirclesAndSelectsTheExerciseMode) {
    TempDataDir data;
    const Value ten =
        keys({"left_walking", "right_walking", "up_walking", "down_walking", "down_button",
              "right_button", "left_button", "up_button", "start_key", "quit_key"});
    const Value nine = keys({"left_walking", "right_walking", "down_walking", "down_button",
                             "right_button", "left_button", "up_button", "start_key", "quit_key"});
    struct Case {
        std::string name;
        std::function<std::shared_ptr<SimpleGestureEvent>()> make;
        Value circles;
        std::size_t gestures;
    };
    const std::vector<Case> cases = {
        {"Mode 1", [] { return std::make_shared<GamepadMode1Event>(); }, ten, 12},
        {"Mode 2", [] { return std::make_shared<GamepadMode2Event>(); }, ten, 12},
        {"Mode 3", [] { return std::make_shared<GamepadMode3Event>(); }, nine, 11},
    };
    // The mode setting is put back to "equipment" on each pass, so every mode must switch it to
    // "no_equipment" itself when added.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_setting(data, "modules/body/mode", "equipment");
        EventDriver driver({"body"});
        const auto event = c.make();
        EXPECT_EQ(event->get_all_used_gestures().size(), c.gestures);
        EXPECT_EQ(event->required_triggers(), kWalkingTriggers);
        driver.add(event, kBodyPart, kWalkingTriggers);
        // Adding a mode produces exactly one call, the display of its circles, in the order
        // listed.
        EXPECT_EQ(driver.take(), std::vector<Call>{call("set_displays", {c.circles})});
        EXPECT_EQ(Config::instance().get_data("modules/body/mode"), "no_equipment");
    }
}

TEST(GamepadModes, Mode2WalksOnTheTouchedWalkingTargetsAndReleasesEveryKeyAtTheEnd) {
    TempDataDir data;
    testing::set_body_intervals(data);
    struct Case {
        std::string name;
        std::vector<Frame> frames;
    };
    // Hold and release timing follows set_body_intervals: in the long case the first hold comes
    // three frames after the step, the walk's release nine frames after leaving the target, and
    // releases fall back to the full key list.
    const std::vector<Case> cases = {
        {"both legs in one frame: one trigger with both steps, no target: no keys",
         {{{kLeft, kRight}, {steps(2, {})}}}},
        {"a walking target touched in the step's frame is already in the list",
         {{{kLeft, kUpTarget}, {touched("up_walking", 0), steps(1, {"up"})}}}},
        {"a walking target held long holds nothing itself; walking holds its key",
         {{{kUpTarget}, {touched("up_walking", 0)}},
          {{kUpTarget, kLeft}, {steps(1, {"up"})}},
          {{kUpTarget, kLeft}, {}},
          {{kUpTarget, kLeft}, {}},
          {{kUpTarget, kLeft}, {held({"up"})}},
          // Left during the walk: it drops out of the lists; its key waits for the end.
          {{kLeft}, {left("up_walking", 1)}},
          {{kLeft}, {}},
          {{kLeft}, {held({})}},
          {{}, {}},
          {{}, {held({})}},
          {{}, {}},
          {{}, {}},
          {{}, {walk_released_all()}}}},
        {"a button holds its own key until it is left",
         {{{kDownButton}, {touched("down_button", 0, "s")}},
          {{kDownButton}, {}},
          {{kDownButton}, {}},
          {{kDownButton}, {held({"s"})}},
          {{}, {left("down_button", 1, "s")}},
          {{kDownButton}, {touched("down_button", 1, "s")}}}},
    };
    // Each case gets its own driver and mode, so no pressed key or walking state carries over
    // between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventDriver driver({"body"});
        add_mode<GamepadMode2Event>(driver);
        run_body_frames(driver, c.frames);
    }
}

// With the start key's map entry erased, touching it fires nothing, but leaving it still fires a
// release with its repeat count and no key.
TEST(GamepadModes, ATargetNoMapNamesFiresOnlyItsRelease) {
    TempDataDir data;
    testing::erase_setting(data, kButtonMap, "start_key_extremity");
    EventDriver driver({"body"});
    add_mode<GamepadMode2Event>(driver);
    run_body_frames(driver, {{{kStart}, {}}, {{}, {left("start_key", 1)}}});
}

// In Mode 1 touching a walking target switches the walking key: the old key "up" is released at
// once and later holds and steps carry "left".
TEST(GamepadModes, Mode1WalksOnTheLastWalkingTargetAndLetsTheOldKeyGo) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    const auto event = add_mode<GamepadMode1Event>(driver);
    // Before any walking target is touched, Mode 1 walks on the up walking target's key.
    EXPECT_EQ(event->current_key(), "up");
    run_body_frames(driver,
                    {{{kLeft}, {steps(1, {"up"})}},
                     {{kLeft, kLeftTarget}, {touched("left_walking", 0), walk_released({"up"})}},
                     {{kLeft}, {left("left_walking", 1)}},
                     {{kLeft}, {held({"left"})}},
                     {{}, {}},
                     {{}, {held({"left"})}},
                     {{}, {}},
                     {{}, {}},
                     // Only the walking key is released.
                     {{}, {walk_released({"left"})}},
                     // The choice stays after the target was left.
                     {{kRight}, {steps(2, {"left"})}}});
}

// The touch is handled before the step of the same frame, so the step already carries "right" and
// no earlier key needs a release.
TEST(GamepadModes, Mode1TargetInTheStepsFrameSetsTheKeyOfThatStep) {
    TempDataDir data;
    EventDriver driver({"body"});
    add_mode<GamepadMode1Event>(driver);
    // Nothing was held before the frame, so nothing is released.
    run_body_frames(driver,
                    {{{kLeft, kRightTarget}, {touched("right_walking", 0), steps(1, {"right"})}}});
}

// In Mode 3 only up walks; the other walking targets become buttons with their own keys, and
// up_walking has no button entry.
TEST(GamepadModes, Mode3WalksOnTheUpKeyAndTheOtherWalkingTargetsAreButtons) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    const auto event = add_mode<GamepadMode3Event>(driver);
    EXPECT_TRUE(event->walking_keys().empty());
    EXPECT_EQ(event->button_keys().find("up_walking_extremity"), event->button_keys().end());
    EXPECT_EQ(event->button_keys().at("down_walking_extremity"), "down");
    EXPECT_EQ(event->current_key(), "up");
    // Using down as a button presses and releases "down" on its own and leaves the walk on "up".
    run_body_frames(driver, {{{kDownTarget}, {touched("down_walking", 0, "down")}},
                             {{kDownTarget}, {}},
                             {{kDownTarget}, {}},
                             {{kDownTarget}, {held({"down"})}},
                             {{}, {left("down_walking", 1, "down")}},
                             {{kLeft}, {steps(1, {"up"})}},
                             {{}, {}},
                             {{}, {held({"up"})}},
                             {{}, {}},
                             {{}, {}},
                             {{}, {walk_released({"up"})}}});
    // Pressing a walking target as a button in Mode 3 does not change the walking key.
    EXPECT_EQ(event->current_key(), "up");
}

// On removal the walking keys are released first, then each held button, then clear; a mode at
// rest only clears.
TEST(GamepadModes, RemovalReleasesWalkingKeysAndHeldButtons) {
    TempDataDir data;
    testing::set_body_intervals(data);
    struct Case {
        std::string name;
        std::function<std::shared_ptr<SimpleGestureEvent>()> make;
        std::vector<Frame> frames;
        std::vector<Call> on_remove;
    };
    // Factories rather than shared instances, so each case removes a mode that only saw its own
    // frames.
    const auto mode1 = [] { return std::make_shared<GamepadMode1Event>(); };
    const auto mode2 = [] { return std::make_shared<GamepadMode2Event>(); };
    const auto mode3 = [] { return std::make_shared<GamepadMode3Event>(); };
    const std::vector<Case> cases = {
        {"at rest", mode1, {{{}, {}}}, {call("clear")}},
        {"Mode 1 mid-walk with a button held",
         mode1,
         {{{kLeft, kDownButton}, {touched("down_button", 0, "s"), steps(1, {"up"})}}},
         {walk_released({"up"}), left("down_button", 0, "s"), call("clear")}},
        {"Mode 1 after a key switch",
         mode1,
         {{{kLeft}, {steps(1, {"up"})}},
          {{kLeft, kLeftTarget}, {touched("left_walking", 0), walk_released({"up"})}}},
         {walk_released({"left"}), call("clear")}},
        {"Mode 2 mid-walk",
         mode2,
         {{{kLeft}, {steps(1, {})}}},
         {walk_released_all(), call("clear")}},
        {"Mode 3 during the hold-over",
         mode3,
         {{{kLeft}, {steps(1, {"up"})}}, {{}, {}}},
         {walk_released({"up"}), call("clear")}},
        {"Mode 3 a walking target held as a button",
         mode3,
         {{{kLeftTarget}, {touched("left_walking", 0, "left")}}},
         {left("left_walking", 0, "left"), call("clear")}},
    };
    // Adds the case's mode and discards the setup calls, so on_remove is compared only with what
    // removal emits.
    expect_removal_calls(cases, [](EventDriver& driver, const Case& c) {
        auto event = c.make();
        driver.add(event, kBodyPart, kWalkingTriggers);
        driver.take();
        return event;
    });
}

// Constructing a mode directly must throw Error with the exact message, or succeed when the
// expected message is empty; Mode 3 alone accepts jump_extremity and alone needs an up key.
TEST(GamepadModes, KeyMapsAreCheckedAtConstruction) {
    struct Case {
        std::string name;
        std::function<void(const TempDataDir&)> change;
        // Per mode 1, 2, 3: the message, or empty when the mode accepts it.
        std::vector<std::string> messages;
    };
    const std::string outside =
        "Setting \"" + kButtonMap + "\" names jump_extremity, which this gamepad mode does not use";
    const std::string step_named =
        "Setting \"" + kWalkingMap + "/walking_left_state\" names a walking state, not a target";
    const std::string not_text =
        "Setting \"" + kButtonMap + "/down_button_extremity\" must be a key name";
    const std::string no_up = "Neither \"" + kWalkingMap + "\" nor \"" + kButtonMap +
                              "\" names up_walking_extremity, the walking key of this gamepad mode";
    const std::vector<Case> cases = {
        {"an entry outside the gesture set",
         [](const TempDataDir& d) { set_setting(d, kButtonMap + "/jump_extremity", "space"); },
         {outside, outside, ""}},
        {"an entry naming a walking state",
         [](const TempDataDir& d) { set_setting(d, kWalkingMap + "/walking_left_state", "w"); },
         {step_named, step_named, step_named}},
        {"a key that is not text",
         [](const TempDataDir& d) { set_setting(d, kButtonMap + "/down_button_extremity", 31); },
         {not_text, not_text, not_text}},
        {"no key for the up walking target",
         [](const TempDataDir& d) {
             // Without this entry Modes 1 and 2 still construct; Mode 3 fails because up is its
             // only walking key.
             testing::erase_setting(d, kWalkingMap, "up_walking_extremity");
         },
         {"", "", no_up}},
    };
    // Each lambda only constructs and destroys a mode, so the constructor's checks are all that is
    // tested.
    const std::vector<std::function<void()>> modes = {
        [] { GamepadMode1Event e; }, [] { GamepadMode2Event e; }, [] { GamepadMode3Event e; }};
    for (const auto& c : cases) {
        for (std::size_t m = 0; m < modes.size(); ++m) {
            SCOPED_TRACE(c.name + ", Mode " + std::to_string(m + 1));
            // A fresh data directory per case and mode keeps one change from leaking into the next
            // construction.
            TempDataDir data;
            c.change(data);
            // Any exception not derived from Error escapes the loop and fails the test instead of
            // being compared.
            try {
                modes[m]();
                EXPECT_EQ(c.messages[m], "");
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), c.messages[m]);
            }
        }
    }
}

// Mode 1 with no up walking key prints a warning, which names the missing setting and quotes the
// up button's key, and then walks with an empty key list.
TEST(GamepadModes, Mode1WithoutAnUpKeyWarnsAndWalksOnNoKey) {
    TempDataDir data;
    testing::erase_setting(data, kWalkingMap, "up_walking_extremity");
    // Gives the up button a known key so the warning can be checked to quote it.
    set_setting(data, kButtonMap + "/up_button_extremity", "jump");
    EventDriver driver({"body"});
    ::testing::internal::CaptureStdout();
    const auto event = add_mode<GamepadMode1Event>(driver);
    const auto out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("up_walking_extremity"), std::string::npos) << out;
    EXPECT_NE(out.find("\"jump\""), std::string::npos) << out;
    EXPECT_EQ(event->current_key(), std::nullopt);
    run_body_frames(driver, {{{kLeft}, {steps(1, {})}}});
}

}  // namespace
}  // namespace vantor::gamepad_event_test
