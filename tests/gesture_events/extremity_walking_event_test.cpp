// Walking on the spot: steps hold the current key, a hold-over keeps it after the last step,
// targets switch the key, and removal lets go of whatever walking holds.
#include "gesture_events/extremity_walking_event.hpp"

#include <gtest/gtest.h>

#include "body_script.hpp"
#include "core/errors.hpp"

namespace vantor::extremity_walking_event_test {
namespace {

using namespace testing;  // the body scripts

// Builds walking, binds it with the walking triggers, and drops the set_displays call made while
// adding.
std::shared_ptr<ExtremityWalkingEvent> add_walking(EventDriver& driver) {
    auto event = std::make_shared<ExtremityWalkingEvent>();
    driver.add(event, kBodyPart, kWalkingTriggers);
    driver.take();
    return event;
}

// step carries the number of steps counted before it, and the key being held. held and
// walk_released carry only the key.
Call step(std::int64_t repeats, const char* key = "up") {
    return call("walking_triggered", {repeats, key});
}
Call held(const char* key = "up") { return call("held", {key}); }
Call walk_released(const char* key = "up") { return call("walking_released", {key}); }

// Adding overwrites the mode with no_equipment, even though equipment was set first. The event
// starts on the "up" key.
TEST(ExtremityWalkingEvent, StartsOnTheUpKeyAndSelectsTheExerciseModeWhenSetUp) {
    TempDataDir data;
    set_setting(data, "modules/body/mode", "equipment");
    EventDriver driver({"body"});
    const auto event = std::make_shared<ExtremityWalkingEvent>();
    EXPECT_FALSE(event->get_state());
    EXPECT_EQ(event->current_key(), "up");
    // Six gestures are listed: the two leg states and the four direction targets.
    EXPECT_EQ(
        event->get_all_used_gestures(),
        (NameSet{"walking_left_state", "walking_right_state", "left_walking_extremity",
                 "right_walking_extremity", "up_walking_extremity", "down_walking_extremity"}));
    driver.add(event, kBodyPart, kWalkingTriggers);
    EXPECT_EQ(driver.take(), std::vector<Call>{call("set_displays")});
    EXPECT_EQ(Config::instance().get_data("modules/body/mode"), "no_equipment");
    EXPECT_EQ(event->required_triggers(), kWalkingTriggers);
}

// The step comes in frame 0 with count 0, and held follows in frames 3 and 6. The legs come down
// in frame 7, which starts the hold-over. Frame 8 still gives held, and the release comes in frame
// 11, four frames after frame 7.
TEST(ExtremityWalkingEvent, StepsHoldTheKeyAndTheHoldOverReleasesItOnTime) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    const auto event = add_walking(driver);
    run_body_frames(driver, {{{kLeft}, {step(0)}},
                             {{kLeft}, {}},
                             // Exactly the hold interval: nothing yet.
                             {{kLeft}, {}},
                             {{kLeft}, {held()}},
                             {{kLeft}, {}},
                             {{kLeft}, {}},
                             {{kLeft}, {held()}},
                             // The leg comes down: the hold-over starts, no call.
                             {{}, {}},
                             // The right leg has not moved for longer than the interval.
                             {{}, {held()}},
                             {{}, {}},
                             {{}, {}}});
    EXPECT_TRUE(event->holding_over());
    EXPECT_FALSE(event->record("walking_left_state").activated);
    // Exactly the hold-over's length after it started.
    run_body_frames(driver, {{{}, {walk_released()}}});
    // After the release, the driver drops the event. The next step, taken by the right leg,
    // carries count 1 and so continues from the step before.
    EXPECT_FALSE(driver.active());
    // The next step counts on from the steps before, whichever leg takes it.
    run_body_frames(driver, {{{kRight}, {step(1)}}});
}

// The right leg in frame 2 falls inside the hold-over begun in frame 1. It only yields held, the
// count stays at 1, and the release still comes four frames after frame 1.
TEST(ExtremityWalkingEvent, AStepDuringTheHoldOverIsNotCountedAndDoesNotMoveItsEnd) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    const auto event = add_walking(driver);
    run_body_frames(driver, {{{kLeft}, {step(0)}},
                             {{}, {}},
                             {{kRight}, {held()}},
                             {{}, {}},
                             {{}, {}},
                             {{}, {walk_released()}}});
    EXPECT_EQ(event->walking_repeats(), 1);
    EXPECT_FALSE(driver.active());
}

TEST(ExtremityWalkingEvent, BothLegsEndingTogetherStartOneHoldOver) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    const auto event = add_walking(driver);
    // Both legs step in one frame with counts 0 and 1, and both end together in the next frame.
    run_body_frames(driver, {{{kLeft, kRight}, {step(0), step(1)}}, {{}, {}}});
    // The first one the loop meets starts the hold-over and waits; the other is reset at once.
    EXPECT_TRUE(event->holding_over());
    EXPECT_TRUE(event->record("walking_left_state").activated);
    EXPECT_FALSE(event->record("walking_right_state").activated);
}

// Touching a target switches the key without holding it. Triggered carries the touches completed
// before it, released carries the count including it, and each touch prints the target name once.
TEST(ExtremityWalkingEvent, ATargetSelectsTheKeyAndCountsItsTouches) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    const auto event = add_walking(driver);
    ::testing::internal::CaptureStdout();
    run_body_frames(driver, {{{kLeftTarget}, {call("extremity_triggered", {"left_walking", 0})}},
                             // Touching for any length of time holds nothing.
                             {{kLeftTarget}, {}},
                             {{kLeftTarget}, {}},
                             {{kLeftTarget}, {}},
                             {{}, {call("extremity_released", {"left_walking", 1})}},
                             {{kLeftTarget}, {call("extremity_triggered", {"left_walking", 1})}},
                             {{}, {call("extremity_released", {"left_walking", 2})}},
                             {{kLeft}, {step(0, "left")}}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "left_walking\nleft_walking\n");
    // The last frame's step already held "left". It carried count 0, because no step had been
    // counted yet.
    EXPECT_EQ(event->current_key(), "left");
}

// While walking, switching to another key releases the old key before the target's triggered call.
// The new key, "right", is held from then on.
TEST(ExtremityWalkingEvent, ASwitchWhileWalkingLetsTheOldKeyGoFirst) {
    TempDataDir data;
    testing::set_body_intervals(data);
    EventDriver driver({"body"});
    add_walking(driver);
    // The right target's touch ends in frame 4 together with the leg, yet "right" stays held
    // through the hold-over. It is released four frames later, in frame 8.
    run_body_frames(driver,
                    {{{kLeft}, {step(0)}},
                     // The target of the key already held switches nothing.
                     {{kLeft, kUpTarget}, {call("extremity_triggered", {"up_walking", 0})}},
                     {{kLeft, kRightTarget},
                      {walk_released("up"), call("extremity_triggered", {"right_walking", 0}),
                       call("extremity_released", {"up_walking", 1})}},
                     {{kLeft, kRightTarget}, {held("right")}},
                     {{}, {call("extremity_released", {"right_walking", 1})}},
                     {{}, {held("right")}},
                     {{}, {}},
                     {{}, {}},
                     {{}, {walk_released("right")}}});
}

TEST(ExtremityWalkingEvent, RemovalReleasesWhatWalkingHolds) {
    TempDataDir data;
    testing::set_body_intervals(data);
    struct Case {
        std::string name;
        std::vector<Frame> frames;
        std::vector<Call> on_remove;
    };
    // Removal must release the key that walking holds at that moment, which is "right" after a
    // switch. Touching a target, or a hold-over that has already ended, leaves only the clear.
    const std::vector<Case> cases = {
        {"at rest", {{{}, {}}}, {call("clear")}},
        {"mid-walk", {{{kLeft}, {step(0)}}}, {walk_released(), call("clear")}},
        {"during the hold-over",
         {{{kLeft}, {step(0)}}, {{}, {}}},
         {walk_released(), call("clear")}},
        {"after a key switch",
         {{{kLeft}, {step(0)}},
          {{kLeft, kRightTarget},
           {walk_released("up"), call("extremity_triggered", {"right_walking", 0})}}},
         {walk_released("right"), call("clear")}},
        {"touching a target, not walking",
         {{{kRightTarget}, {call("extremity_triggered", {"right_walking", 0})}}},
         {call("clear")}},
        {"after the hold-over ended",
         {{{kLeft}, {step(0)}},
          {{}, {}},
          {{}, {held()}},
          {{}, {}},
          {{}, {}},
          {{}, {walk_released()}}},
         {call("clear")}},
    };
    expect_removal_calls(
        cases, [](EventDriver& driver, const Case&) { return add_walking(driver); },
        [](const ExtremityWalkingEvent& event) {
            EXPECT_FALSE(event.holding_over());
            EXPECT_FALSE(event.record("walking_left_state").activated);
        });
}

TEST(ExtremityWalkingEvent, RemovalClearsEvenWhenTheReleaseFails) {
    TempDataDir data;
    EventDriver driver({"body"});
    const auto event = add_walking(driver);
    run_body_frames(driver, {{{kLeft}, {step(0)}}});
    expect_clear_despite_failing_release(driver, *event, "walking_released");
    // The hold-over still ends even when the release fails.
    EXPECT_FALSE(event->holding_over());
}

// Construction checks all four direction keys under events/extremity_walking and reads the walking
// exercise's count. A missing count gives only the generic path error.
TEST(ExtremityWalkingEvent, EveryTargetKeyIsCheckedAtConstruction) {
    const std::string path = "events/extremity_walking";
    const std::vector<SettingCase> cases = {
        {"a direction without a key",
         [&](const TempDataDir& d) { testing::erase_setting(d, path, "down_key"); },
         "Setting \"" + path + "/down_key\" is missing"},
        {"no up key", [&](const TempDataDir& d) { testing::erase_setting(d, path, "up_key"); },
         "Setting \"" + path + "/up_key\" is missing"},
        {"a key that is not text",
         [&](const TempDataDir& d) { set_setting(d, path + "/left_key", 37); },
         "Setting \"" + path + "/left_key\" must be a text"},
        {"keys that are not a map", [&](const TempDataDir& d) { set_setting(d, path, "up"); },
         "Setting \"" + path + "\" must be an object"},
        {"no walking exercise count",
         [&](const TempDataDir& d) {
             testing::erase_setting(d, "body_gestures/exercises/no_equipment/walking",
                                    "count_to_activate");
         },
         "JSON path does not exist"},
    };
    expect_setting_errors(cases, [] { ExtremityWalkingEvent event; });
    TempDataDir data;
    // An unknown argument to create throws TypeError.
    EXPECT_THROW(ExtremityWalkingEvent::create({{"keys", 1}}), TypeError);
}

}  // namespace
}  // namespace vantor::extremity_walking_event_test
