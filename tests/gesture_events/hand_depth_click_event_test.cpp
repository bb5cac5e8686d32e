// Clicking by pushing the hand towards the camera quickly enough and far enough.
#include "gesture_events/hand_depth_click_event.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "event_driver.hpp"

namespace vantor::hand_depth_click_event_test {
namespace {

using testing::call;
using testing::EventDriver;

// The only gesture the scripts hold; a hand not facing the camera is played as a frame holding
// nothing.
const std::pair<std::string, std::string> Face{"Right", "facing_camera"};

struct Step {
    std::optional<double> height;  // no value: the hand does not face the camera
    // Default frame time; scripts lengthen it to push a motion past max_duration.
    double dt = 0.0625;
    bool click = false;
};

struct Script {
    std::string name;
    double min_distance;
    double max_duration;
    std::vector<Step> steps;
};

// Trace of the smaller minimum: heights rise first from frame 2 to frame 3, so the motion starts
// at x = 3 × 0.0625 = 0.1875, and the fall in frame 5 sends move(0.1875, 0.5) then click.
TEST(HandDepthClickEvent, ScriptedPushes) {
    testing::TempDataDir data;
    // The palm centre follows the frame number, so "move" shows which frame started a motion.
    const std::vector<Script> scripts = {
        {"a motion starts at the first rise and ends at the first fall",
         0.15,
         1.0,
         {{0.20}, {0.20}, {0.22}, {0.25}, {0.24}}},
        {"the same push with a smaller minimum clicks",
         0.05,
         1.0,
         {{0.20}, {0.20}, {0.22}, {0.25}, {0.24, 0.0625, true}}},
        {"the first update only records", 0.05, 1.0, {{0.5}, {0.25}}},
        {"growth exactly at the minimum does not click", 0.5, 1.0, {{0.25}, {0.5}, {1.0}, {0.75}}},
        {"lasting exactly the limit does not click",
         0.05,
         0.25,
         {{0.2}, {0.25}, {0.5, 0.125}, {0.375, 0.125}}},
        {"a slow push does not click and a fall clears it",
         0.05,
         0.25,
         {{0.2}, {0.25}, {0.5, 0.5}, {0.375}, {0.5}, {0.625}, {0.5625, 0.0625, true}}},
        {"a hold clicks only at the later fall",
         0.05,
         1.0,
         {{0.2}, {0.25}, {0.5}, {0.5}, {0.5}, {0.375, 0.0625, true}}},
        {"a fall with no motion calls nothing", 0.05, 1.0, {{0.5}, {0.25}, {0.125}}},
        {"a motion survives the hand turning away",
         0.05,
         1.0,
         {{0.2}, {0.25}, {std::nullopt}, {0.5}, {0.375, 0.0625, true}}},
        {"but not past the time limit",
         0.05,
         0.5,
         {{0.2}, {0.25}, {std::nullopt, 1.0}, {0.5}, {0.375}}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        testing::set_setting(data, "events/hand_depth_click/min_distance", script.min_distance);
        testing::set_setting(data, "events/hand_depth_click/max_duration", script.max_duration);
        // A fresh driver and event per script, after the settings are written, so each script
        // reads its own minimum and time limit.
        EventDriver driver;
        driver.add(std::make_shared<HandDepthClickEvent>(), {{"Right", "hand"}}, {"move", "click"});
        // Negative means no push is under way; x is always positive in these scripts.
        double start_x = -1.0;
        std::optional<double> previous;
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            const auto& step = script.steps[i];
            // x grows with the frame number, so the x in the expected move names the frame in
            // which the motion started.
            const double x = 0.0625 * static_cast<double>(i + 1);
            if (step.height) {
                // The push height is the vertical gap between wrist and middle_base, since
                // middle_base sits height below the wrist; palm_center fixes the move's y at 0.5.
                driver.set_landmarks("Right", {{"wrist", {x, 0.875, 0.0}},
                                               {"middle_base", {x, 0.875 - *step.height, 0.0}},
                                               {"palm_center", {x, 0.5, 0.0}}});
            }
            driver.frame(step.height ? testing::Holds{Face} : testing::Holds{}, step.dt);
            std::vector<testing::Call> expected;
            // A click always comes as a move to the motion's starting palm centre followed by the
            // click itself.
            if (step.click) expected = {call("move", {start_x, 0.5}), call("click")};
            EXPECT_EQ(driver.take(), expected);
            // Mirrors the event's motion start: the first rise sets it and any fall clears it;
            // frames where the hand turns away change neither the start nor the previous height.
            if (step.height) {
                if (previous && *step.height > *previous && start_x < 0.0) start_x = x;
                if (previous && *step.height < *previous) start_x = -1.0;
                previous = step.height;
            }
        }
    }
}

// With only "click" bound the event still clicks, and no move is emitted even though palm_center
// is never given.
TEST(HandDepthClickEvent, UnboundMoveStillClicks) {
    testing::TempDataDir data;
    testing::set_setting(data, "events/hand_depth_click/min_distance", 0.05);
    EventDriver driver;
    driver.add(std::make_shared<HandDepthClickEvent>(), {{"Right", "hand"}}, {"click"});
    // The rise over the first three frames and the fall in the fourth should give one click;
    // taking once after all frames shows that no earlier frame emitted anything.
    for (const double h : {0.25, 0.375, 0.5, 0.4375}) {
        driver.set_landmarks(
            "Right", {{"wrist", {0.5, 0.875, 0.0}}, {"middle_base", {0.5, 0.875 - h, 0.0}}});
        driver.frame({Face});
    }
    EXPECT_EQ(driver.take(), (std::vector{call("click")}));
}

}  // namespace
}  // namespace vantor::hand_depth_click_event_test
