// The extremity trigger event: one hit target's touches become triggered / held / released
// calls with a count of completed touches.
#include "gesture_events/extremity_trigger_event.hpp"

#include <gtest/gtest.h>

#include "body_script.hpp"
#include "core/errors.hpp"

namespace vantor::extremity_trigger_event_test {
namespace {

using namespace testing;  // the body scripts

// The triggers an extremity trigger event is bound with; the set-up test checks that
// required_triggers returns this list.
const std::vector<std::string> kTriggerTriggers = {"set_extremity_circles", "triggered", "held",
                                                   "released", "clear"};

// Unlike the exercise helper, this leaves the set-up call in the driver, so each test either
// checks that call or takes it itself.
std::shared_ptr<ExtremityTriggerEvent> add_target(EventDriver& driver, const std::string& name) {
    auto event = std::make_shared<ExtremityTriggerEvent>(name);
    driver.add(event, kBodyPart, kTriggerTriggers);
    return event;
}

// The count in triggered is the number of touches completed before this one, so the first touch
// carries 0. The count in released includes the touch that just ended.
Call touched(std::int64_t repeats) {
    return call("triggered", {"start_key", "key_press", repeats, "enter"});
}
Call left(std::int64_t repeats) {
    return call("released", {"start_key", "key_press", repeats, "enter"});
}
const Call kHeld = call("held", {"key_press", "enter"});

// Set-up makes exactly one set_extremity_circles call. Before any frame, the event is inactive and
// update() makes no call.
TEST(ExtremityTriggerEvent, ListensToItsTargetAndShowsTheCirclesWhenSetUp) {
    TempDataDir data;
    EventDriver driver({"body"});
    const auto event = add_target(driver, "start_key");
    EXPECT_EQ(event->get_all_used_gestures(), NameSet{"start_key_extremity"});
    EXPECT_EQ(driver.take(), std::vector<Call>{call("set_extremity_circles")});
    EXPECT_FALSE(event->get_state());
    event->update();
    EXPECT_TRUE(driver.take().empty());
    EXPECT_EQ(event->required_triggers(), kTriggerTriggers);
}

// The touch comes in frame 0. Held comes first in frame 3 and again three frames later, in frame
// 6. Leaving in frame 7 reports 1 completed touch, and the next touch starts from that count.
TEST(ExtremityTriggerEvent, TouchHoldAndLeaveWithCountsOfCompletedTouches) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    add_target(driver, "start_key");
    driver.take();
    run_body_frames(driver, {{{kStart}, {touched(0)}},
                             {{kStart}, {}},
                             // Exactly the interval after the trigger: nothing yet.
                             {{kStart}, {}},
                             {{kStart}, {kHeld}},
                             {{kStart}, {}},
                             {{kStart}, {}},
                             {{kStart}, {kHeld}},
                             {{}, {left(1)}},
                             {{}, {}},
                             {{kStart}, {touched(1)}},
                             {{}, {left(2)}}});
    EXPECT_FALSE(driver.active());
}

// Each target counts only its own touches: quit_key's first touch carries 0, even though start_key
// has already completed one. Within a frame, start_key's call comes first because it was added
// first.
TEST(ExtremityTriggerEvent, TwoTargetsKeepTheirOwnCounts) {
    TempDataDir data;
    EventDriver driver({"body"});
    add_target(driver, "start_key");
    add_target(driver, "quit_key");
    driver.take();
    run_body_frames(
        driver, {{{kStart}, {touched(0)}},
                 {{}, {left(1)}},
                 {{kQuit}, {call("triggered", {"quit_key", "key_press", 0, "esc"})}},
                 // Events update in the order they were added.
                 {{kStart}, {touched(1), call("released", {"quit_key", "key_press", 1, "esc"})}}});
}

// A touch still in progress at removal is released with the count of completed touches, not
// counting itself. That gives left(0) for the first touch and left(1) after one completed touch.
// The clear always comes last.
TEST(ExtremityTriggerEvent, RemovalReleasesATouchInProgressWithoutCountingIt) {
    TempDataDir data;
    struct Case {
        std::string name;
        std::vector<testing::Frame> frames;
        std::vector<Call> on_remove;
    };
    const std::vector<Case> cases = {
        {"at rest", {{{}, {}}}, {call("clear")}},
        {"touched", {{{kStart}, {touched(0)}}}, {left(0), call("clear")}},
        {"after one touch, touched again",
         {{{kStart}, {touched(0)}}, {{}, {left(1)}}, {{kStart}, {touched(1)}}},
         {left(1), call("clear")}},
    };
    expect_removal_calls(cases, [](EventDriver& driver, const Case&) {
        auto event = add_target(driver, "start_key");
        driver.take();
        return event;
    });
}

TEST(ExtremityTriggerEvent, RemovalClearsEvenWhenTheReleaseFails) {
    TempDataDir data;
    EventDriver driver({"body"});
    const auto event = add_target(driver, "start_key");
    driver.take();
    run_body_frames(driver, {{{kStart}, {touched(0)}}});
    expect_clear_despite_failing_release(driver, *event, "released");
}

TEST(ExtremityTriggerEvent, BadSettingsFailAtConstruction) {
    const std::string path = "body_gestures/extremity_triggers/start_key";
    const std::vector<SettingCase> cases = {
        {"no key, even for a click",
         [&](const TempDataDir& d) {
             // The key must be present even for a click action. A null key is accepted further
             // down, but an absent key is not.
             set_setting(d, path + "/action", "left_click");
             testing::erase_setting(d, path, "key");
         },
         "Setting \"" + path + "/key\" is missing"},
        {"no action", [&](const TempDataDir& d) { testing::erase_setting(d, path, "action"); },
         "Setting \"" + path + "/action\" is missing"},
        {"an action that is not text",
         [&](const TempDataDir& d) { set_setting(d, path + "/action", 1); },
         "Setting \"" + path + "/action\" must be a text"},
        {"no such trigger",
         [&](const TempDataDir& d) {
             // Removing the whole trigger entry gives the generic path error instead of a setting
             // message.
             testing::erase_setting(d, "body_gestures/extremity_triggers", "start_key");
         },
         "JSON path does not exist"},
    };
    expect_setting_errors(cases, [] { ExtremityTriggerEvent("start_key"); });
    TempDataDir data;
    // A click needs no key: null passes through unchanged.
    set_setting(data, path + "/action", "left_click");
    // A null key is passed on unchanged as null in the triggered call.
    set_setting(data, path + "/key", nullptr);
    EventDriver driver({"body"});
    add_target(driver, "start_key");
    driver.take();
    run_body_frames(driver,
                    {{{kStart}, {call("triggered", {"start_key", "left_click", 0, nullptr})}}});
    // A name that contains a slash is rejected with ValueError.
    EXPECT_THROW(ExtremityTriggerEvent("a/b"), ValueError);
}

}  // namespace
}  // namespace vantor::extremity_trigger_event_test
