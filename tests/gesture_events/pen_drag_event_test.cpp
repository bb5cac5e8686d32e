// Pen strokes from one gesture, with pressure from the palm height.
#include "gesture_events/pen_drag_event.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "event_driver.hpp"

namespace vantor::pen_drag_event_test {
namespace {

using testing::call;
using testing::EventDriver;
using testing::Frame;

// Held-gesture entry for the frames below: body part "Right" holding the gesture named "pen", the
// same name the event is built with.
const std::pair<std::string, std::string> Pen{"Right", "pen"};

// Each test gets its own temporary data directory, so settings written by one test do not reach
// another.
class PenDrag : public ::testing::Test {
  protected:
    // Writes the four pen settings into the temporary data directory. Call it before constructing
    // a PenDragEvent: DepthRangeMustBePositive shows the constructor already reads them.
    void depths(double min, double max, double range, bool pressure = true) {
        testing::set_setting(data, "handlers/pen/min_depth", min);
        testing::set_setting(data, "handlers/pen/max_depth", max);
        testing::set_setting(data, "handlers/pen/depth_range", range);
        testing::set_setting(data, "handlers/pen/pressure_enabled", pressure);
    }
    testing::TempDataDir data;
};

TEST_F(PenDrag, PressureFollowsThePalmHeightWithinZeroTo1024) {
    struct Case {
        double min, max, range, height;
        int pressure;
    };
    const std::vector<Case> cases = {
        {0.125, 0.375, 0.25, 0.125, 0},
        {0.125, 0.375, 0.25, 0.25, 512},
        {0.125, 0.375, 0.25, 0.3125, 768},
        {0.125, 0.375, 0.25, 0.375, 1024},
        {0.125, 0.375, 0.25, 0.1251, 0},
        {0.125, 0.375, 0.25, 0.5, 1024},
        {0.125, 0.375, 0.25, 0.0, 0},
        // A range narrower than the span would go past the top of the pen scale.
        {0.125, 0.375, 0.125, 0.3125, 1024},
        {0.3, 0.2, 0.25, 0.3, 0},
        {0.3, 0.2, 0.25, 0.25, 0},
        {0.3, 0.2, 0.25, 0.31, 1024},
    };
    for (const auto& c : cases) {
        // Only range and height are traced, so cases that share them (the min-above-max rows) are
        // told apart by height alone.
        SCOPED_TRACE(std::to_string(c.range) + " " + std::to_string(c.height));
        // The settings are rewritten before each new event, so each event reads the values of its
        // own case.
        depths(c.min, c.max, c.range);
        EXPECT_EQ(PenDragEvent("pen").calculate_pressure(c.height), c.pressure);
    }
}

// A zero or negative depth range must make the constructor throw a ValueError. Its message must
// name the setting path, so a user can find the bad entry.
TEST_F(PenDrag, DepthRangeMustBePositive) {
    for (const double range : {0.0, -0.25}) {
        depths(0.125, 0.375, range);
        try {
            PenDragEvent event("pen");
            // Reached only when construction did not throw.
            ADD_FAILURE() << range;
        } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find("handlers/pen/depth_range"), std::string::npos);
        }
    }
}

// Each script binds only `triggers`, then runs frames that pair the gestures held with the calls
// expected for that frame. `on_remove` holds the calls expected when the event is removed
// afterwards.
TEST_F(PenDrag, ScriptedStrokes) {
    struct Script {
        std::string name;
        bool pressure;
        std::vector<std::string> triggers;
        std::vector<Frame> frames;
        std::vector<testing::Call> on_remove;
    };
    const std::vector<std::string> all = {"press", "update", "update_pressure", "release"};
    const auto press = call("press");
    const auto update = call("update");
    // The landmarks set below put wrist and middle_base 0.25 apart. With the depths
    // 0.125/0.375/0.25, this maps to 512 as in the table above.
    const auto pressure = call("update_pressure", {512});
    const auto release = call("release");
    // A frame holding the pen presses, moves and sets pressure. The first frame without it
    // releases, and later empty frames call nothing. Unbound triggers and disabled pressure drop
    // their calls. A stroke still down at removal must be released exactly once.
    const std::vector<Script> scripts = {
        {"the shortest stroke",
         true,
         all,
         {{{Pen}, {press, update, pressure}}, {{}, {release}}},
         {}},
        {"a held stroke",
         true,
         all,
         {{{Pen}, {press, update, pressure}},
          {{Pen}, {update, pressure}},
          {{}, {release}},
          {{}, {}}},
         {}},
        {"pressure disabled", false, all, {{{Pen}, {press, update}}, {{}, {release}}}, {}},
        {"press unbound", true, {"update", "release"}, {{{Pen}, {update}}, {{}, {release}}}, {}},
        {"removal mid-stroke lifts the pen once",
         true,
         all,
         {{{Pen}, {press, update, pressure}}},
         {release}},
        {"removal with the pen up calls nothing",
         true,
         all,
         {{{Pen}, {press, update, pressure}}, {{}, {release}}},
         {}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        // The pressure flag differs per script, so the settings are written again before the event
        // is built.
        depths(0.125, 0.375, 0.25, script.pressure);
        EventDriver driver;
        driver.set_landmarks("Right",
                             {{"wrist", {0.5, 0.75, 0.0}}, {"middle_base", {0.5, 0.5, 0.0}}});
        // Right is mapped to the event's body-part type "hand"; only the script's triggers are
        // bound.
        driver.add(std::make_shared<PenDragEvent>("pen"), {{"Right", "hand"}}, script.triggers);
        run_frames(driver, script.frames);
        // Calls made by remove() alone are compared with on_remove.
        driver.remove();
        EXPECT_EQ(driver.take(), script.on_remove);
    }
}

}  // namespace
}  // namespace vantor::pen_drag_event_test
