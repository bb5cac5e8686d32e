// Touch input from one gesture: one contact, or two while the off hand holds the gesture too.
#include "gesture_events/touch_press_event.hpp"

#include <gtest/gtest.h>

#include "event_driver.hpp"

namespace vantor::touch_press_event_test {
namespace {

using testing::call;
using testing::EventDriver;
using testing::Frame;

// The dominant hand holding "touch".
const std::pair<std::string, std::string> D{"Right", "touch"};
// The off hand holding "touch".
const std::pair<std::string, std::string> O{"Left", "touch"};

struct Script {
    std::string name;
    std::vector<std::string> triggers;
    std::vector<Frame> frames;
    std::vector<testing::Call> on_remove;
};

// A new hold clicks once. Each held frame presses: with a null value for one contact, or with the
// off hand's index-tip x and y for two. Dropping the dominant hand releases even while the off
// hand still holds, and the off hand alone does nothing. Removal during a press releases once;
// while idle it calls nothing.
TEST(TouchPressEvent, ScriptedTouches) {
    const std::vector<std::string> all = {"click", "press", "release"};
    const auto click = call("click");
    const auto one = call("press", {Value()});
    // 0.25 and 0.5 are the x and y of the off hand's index tip set below; z is not passed.
    const auto two = call("press", {ValueList{0.25, 0.5}});
    const auto release = call("release");
    const std::vector<Script> scripts = {
        {"one contact for a hold", all, {{{D}, {click, one}}, {{D}, {one}}, {{}, {release}}}, {}},
        {"the off hand alone does nothing", all, {{{O}, {}}, {{O}, {}}}, {}},
        {"the off hand already holding gives two contacts at once",
         all,
         {{{O}, {}}, {{O, D}, {click, two}}},
         {release}},
        {"the second contact follows the off hand",
         all,
         {{{D, O}, {click, two}}, {{D}, {one}}, {{D, O}, {two}}, {{}, {release}}},
         {}},
        {"the dominant hand ending ends the press",
         all,
         {{{D, O}, {click, two}}, {{O}, {release}}, {{O}, {}}},
         {}},
        {"a new hold clicks again",
         all,
         {{{D}, {click, one}}, {{}, {release}}, {{D}, {click, one}}},
         {release}},
        {"removal while idle calls nothing", all, {{{D}, {click, one}}, {{}, {release}}}, {}},
        {"unbound click", {"press", "release"}, {{{D}, {one}}, {{}, {release}}}, {}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        EventDriver driver;
        driver.set_landmarks("Right", testing::hand(0.2));
        driver.set_landmarks(
            "Left", testing::with(testing::hand(0.2, 0.3), {{"index_tip", {0.25, 0.5, -0.1}}}));
        // Right maps to "dom_hand" and Left to "off_hand"; only the script's triggers are bound.
        driver.add(std::make_shared<TouchPressEvent>("touch"),
                   {{"Right", "dom_hand"}, {"Left", "off_hand"}}, script.triggers);
        run_frames(driver, script.frames);
        driver.remove();
        EXPECT_EQ(driver.take(), script.on_remove);
    }
}

}  // namespace
}  // namespace vantor::touch_press_event_test
