// Zooming with both hands pinching: the per-frame change of the fingertips' distance.
#include "gesture_events/zoom_event.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "event_driver.hpp"

namespace vantor::zoom_event_test {
namespace {

using testing::call;
using testing::EventDriver;

// Each pair names a hand and the pinch it holds in a frame; the scripts hold both pinches to zoom
// and hold one alone to break the pair.
const std::pair<std::string, std::string> RPinch{"Right", "index_pinch"};
const std::pair<std::string, std::string> LPinch{"Left", "index_pinch"};

// Hands of palm height 0.25 whose index tips are `apart` apart: a hands' distance of
// 4 x `apart`. A palm of 0 puts "middle_base" on the wrist.
void place_hands(EventDriver& driver, double apart, double palm = 0.25) {
    // Palm height is the gap from the wrist to middle_base, which is `palm`. Both index tips sit
    // at y 0.5, so their distance is exactly `apart`. With palm 0.25, apart 0.3125 gives 0.3125 /
    // 0.25 = 1.25.
    const auto hand = [palm](double tip_x) {
        return testing::Landmarks{{"wrist", {tip_x, 0.75, 0.0}},
                                  {"middle_base", {tip_x, 0.75 - palm, 0.0}},
                                  {"index_tip", {tip_x, 0.5, 0.0}}};
    };
    // The right hand sits `apart` to the right of the left hand, which stays at x 0.25.
    driver.set_landmarks("Right", hand(0.25 + apart));
    driver.set_landmarks("Left", hand(0.25));
}

// One frame of a script: the held pinches, the tip gap, the expected zoom value (none means no
// call) and the palm height.
struct Step {
    testing::Holds holds;
    double apart;
    std::optional<double> zoom;
    double palm = 0.25;
};

struct Script {
    std::string name;
    int frames_for_switch;
    double movement_threshold;
    std::vector<Step> steps;
};

TEST(ZoomEvent, ScriptedZooming) {
    testing::TempDataDir data;
    const testing::Holds both = {RPinch, LPinch};
    // Each expected zoom is the change from the previous frame's distance. The first script runs
    // 1.0, 1.25, 1.5, 1.0 and sends +0.25, +0.25, −0.5. Dropping one hand breaks the pair, so
    // frame 6 only measures 2.0, frame 7's change of 0 sends nothing and frame 8 sends 0.5. With 4
    // frames, frame 4 sends 4.0 − 3.0. A change equal to the threshold still moves the reference,
    // so 1.0, 1.5, 2.5 sends 1.0 rather than 1.5. After the zero-palm frame, frame 3 only measures
    // 2.0 and frame 4 sends 1.0.
    const std::vector<Script> scripts = {
        {"the pair's first frame only measures; apart is positive, together negative",
         2,
         0.1,
         {{both, 0.25, {}},
          {both, 0.3125, 0.25},
          {both, 0.375, 0.25},
          {both, 0.25, -0.5},
          {{LPinch}, 0.5, {}},
          {both, 0.5, {}},
          {both, 0.5, {}},
          {both, 0.625, 0.5}}},
        {"0 frames behave as 2", 0, 0.1, {{both, 0.25, {}}, {both, 0.375, 0.5}}},
        {"1 frame behaves as 2", 1, 0.1, {{both, 0.25, {}}, {both, 0.375, 0.5}}},
        {"negative frames behave as 2", -4, 0.1, {{both, 0.25, {}}, {both, 0.375, 0.5}}},
        {"4 frames",
         4,
         0.1,
         {{both, 0.25, {}}, {both, 0.5, {}}, {both, 0.75, {}}, {both, 1.0, 1.0}}},
        {"a change equal to the threshold does not zoom but moves the reference",
         2,
         0.5,
         {{both, 0.25, {}}, {both, 0.375, {}}, {both, 0.625, 1.0}}},
        {"a slow drift never zooms",
         2,
         0.3,
         {{both, 0.25, {}}, {both, 0.3125, {}}, {both, 0.375, {}}, {both, 0.4375, {}}}},
        {"one hand alone does nothing", 2, 0.1, {{{RPinch}, 0.25, {}}, {{RPinch}, 0.5, {}}}},
        {"a zero palm sends and keeps nothing",
         2,
         0.1,
         {{both, 0.25, {}}, {both, 0.5, {}, 0.0}, {both, 0.5, {}}, {both, 0.75, 1.0}}},
    };
    // Each script's settings are written before its own driver and event are made, so no state
    // carries over from one script to the next.
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        testing::set_setting(data, "events/zoom/frames_for_switch", script.frames_for_switch);
        testing::set_setting(data, "events/zoom/movement_threshold", script.movement_threshold);
        EventDriver driver;
        // The event is added with Right as dom_hand, Left as off_hand and "zoom" as its only call.
        driver.add(std::make_shared<ZoomEvent>(), {{"Right", "dom_hand"}, {"Left", "off_hand"}},
                   {"zoom"});
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            const auto& step = script.steps[i];
            // The hands are placed before the frame runs, so the event reads this step's
            // landmarks.
            place_hands(driver, step.apart, step.palm);
            driver.frame(step.holds);
            std::vector<testing::Call> expected;
            if (step.zoom) expected.push_back(call("zoom", {*step.zoom}));
            // After each frame the taken calls must be exactly nothing, or the one zoom call with
            // the step's value.
            EXPECT_EQ(driver.take(), expected);
        }
    }
}

// Two frames with both pinches pass before the event exists. It reports active at once, yet its
// first frame (distance 2.0) still only measures. The next frame, at 1.0, sends 1.0 − 2.0 = −1.0.
TEST(ZoomEvent, AddedMidPinchMeasuresFirst) {
    testing::TempDataDir data;
    testing::set_setting(data, "events/zoom/frames_for_switch", 2);
    testing::set_setting(data, "events/zoom/movement_threshold", 0.1);
    EventDriver driver;
    place_hands(driver, 0.25);
    driver.frame({RPinch, LPinch});
    driver.frame({RPinch, LPinch});
    driver.add(std::make_shared<ZoomEvent>(), {{"Right", "dom_hand"}, {"Left", "off_hand"}},
               {"zoom"});
    EXPECT_TRUE(driver.active());
    place_hands(driver, 0.5);
    driver.frame({RPinch, LPinch});
    EXPECT_TRUE(driver.take().empty());
    place_hands(driver, 0.25);
    driver.frame({RPinch, LPinch});
    EXPECT_EQ(driver.take(), (std::vector{call("zoom", {-1.0})}));
}

}  // namespace
}  // namespace vantor::zoom_event_test
