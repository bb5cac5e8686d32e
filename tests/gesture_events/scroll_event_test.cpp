// Scrolling with the index and middle fingertips together; speed from the middle fingertip's
// height over its upper joint.
#include "gesture_events/scroll_event.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "event_driver.hpp"

namespace vantor::scroll_event_test {
namespace {

using testing::call;
using testing::EventDriver;

// Held-gesture entry: body part "Right" holding the gesture named "scroll".
const std::pair<std::string, std::string> Scroll{"Right", "scroll"};

// A hand of palm height 0.25 whose middle tip is `offset` palm heights below its upper joint
// and whose index tip is `apart` palm heights beside the middle tip.
testing::Landmarks scroll_hand(double offset, double apart, double palm = 0.25) {
    // The upper joint sits at y 0.25. Offset -0.5 with palm 0.25 puts the tip at 0.125.
    const double tip_y = 0.25 + offset * palm;
    // middle_base is `palm` above the wrist, so palm height is 0.25 unless overridden. The index
    // tip is `apart * palm` to the side at the tip's height: apart 0.125 gives 0.03125.
    return {{"wrist", {0.5, 0.75, 0.0}},
            {"middle_base", {0.5, 0.75 - palm, 0.0}},
            {"middle_upperj", {0.5, 0.25, 0.0}},
            {"middle_tip", {0.5, tip_y, 0.0}},
            {"index_tip", {0.5 - apart * palm, tip_y, 0.0}}};
}

struct Step {
    bool held;
    double offset;
    double apart;
    // Empty when the frame must produce no scroll call.
    std::optional<double> speed;  // the scroll expected, if any
};

struct Script {
    std::string name;
    int frames_for_switch;
    double movement_threshold;
    std::vector<Step> steps;
};

// Each script checks the calls after every frame; the expected scroll is the offset plus 0.15. In
// the first script, with frames_for_switch 3, the third held frame scrolls. Parting the fingers
// (ratio 0.5) pauses without resetting the count, so the next together frame scrolls at once. A
// release resets the count, so three held frames are needed again. A ratio equal to the threshold
// counts as apart, and a speed equal to the movement threshold still scrolls.
TEST(ScrollEvent, ScriptedScrolling) {
    testing::TempDataDir data;
    // Fingertip distance is compared with this threshold in palm heights: apart 0.125 is together,
    // and 0.5 is apart.
    testing::set_setting(data, "events/scroll/index_middle_distance_threshold", 0.25);
    const std::vector<Script> scripts = {
        {"waits for the frames held, pauses while the fingers part",
         3,
         0.05,
         {{true, -0.5, 0.125, {}},
          {true, -0.5, 0.125, {}},
          {true, -0.5, 0.125, -0.5 + 0.15},
          {true, -0.5, 0.5, {}},
          {true, 0.0, 0.125, 0.15},
          {false, 0.0, 0.125, {}},
          {true, 0.5, 0.125, {}},
          {true, 0.5, 0.125, {}},
          {true, 0.5, 0.125, 0.5 + 0.15}}},
        {"the first frame may scroll", 1, 0.05, {{true, 0.25, 0.125, 0.25 + 0.15}}},
        {"zero frames too", 0, 0.05, {{true, 0.25, 0.125, 0.25 + 0.15}}},
        {"a ratio equal to the threshold is not together", 1, 0.05, {{true, 0.25, 0.25, {}}}},
        {"a speed equal to the movement threshold scrolls", 1, 0.15, {{true, 0.0, 0.125, 0.15}}},
        {"a speed inside the dead zone does not", 1, 0.2, {{true, 0.0, 0.125, {}}}},
        {"no dead zone passes a zero speed", 1, 0.0, {{true, -0.125, 0.0, -0.125 + 0.15}}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        // Settings are written before the event is constructed in this iteration.
        testing::set_setting(data, "events/scroll/frames_for_switch", script.frames_for_switch);
        testing::set_setting(data, "events/scroll/movement_threshold", script.movement_threshold);
        EventDriver driver;
        driver.add(std::make_shared<ScrollEvent>(), {{"Right", "hand"}}, {"scroll"});
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            const auto& step = script.steps[i];
            driver.set_landmarks("Right", scroll_hand(step.offset, step.apart));
            driver.frame(step.held ? testing::Holds{Scroll} : testing::Holds{});
            std::vector<testing::Call> expected;
            if (step.speed) expected.push_back(call("scroll", {*step.speed}));
            EXPECT_EQ(driver.take(), expected);
        }
    }
}

// Making middle_base equal to the wrist gives a palm height of 0. No scroll may follow, even with
// no dead zone and a one-frame wait, for either fingertip spacing.
TEST(ScrollEvent, ZeroPalmHeightNeverScrolls) {
    testing::TempDataDir data;
    testing::set_setting(data, "events/scroll/frames_for_switch", 1);
    testing::set_setting(data, "events/scroll/movement_threshold", 0.0);
    EventDriver driver;
    driver.add(std::make_shared<ScrollEvent>(), {{"Right", "hand"}}, {"scroll"});
    for (const double apart : {0.0, 0.1}) {
        auto hand = scroll_hand(0.0, apart);
        hand["middle_base"] = hand["wrist"];
        driver.set_landmarks("Right", hand);
        driver.frame({Scroll});
        EXPECT_TRUE(driver.take().empty());
    }
}

// Two frames are held before the event exists, and the first frame after adding it scrolls. So
// frames held before the event was added count toward frames_for_switch 3.
TEST(ScrollEvent, AddedMidGestureCountsTheGesturesFrames) {
    testing::TempDataDir data;
    testing::set_setting(data, "events/scroll/frames_for_switch", 3);
    EventDriver driver;
    driver.set_landmarks("Right", scroll_hand(0.25, 0.125));
    driver.frame({Scroll});
    driver.frame({Scroll});
    driver.add(std::make_shared<ScrollEvent>(), {{"Right", "hand"}}, {"scroll"});
    driver.frame({Scroll});
    EXPECT_EQ(driver.take(), (std::vector{call("scroll", {0.25 + 0.15})}));
}

}  // namespace
}  // namespace vantor::scroll_event_test
