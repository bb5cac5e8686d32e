// Click and press from one hand gesture, and the variant that two-hand gestures do not trigger.
#include "gesture_events/click_press_event.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "event_driver.hpp"

namespace vantor::click_press_event_test {
namespace {

using testing::call;
using testing::EventDriver;
using testing::Frame;

// Pinches on each hand. RFist is a second gesture on the right hand, showing that another gesture
// does not end the hold.
const std::pair<std::string, std::string> R{"Right", "pinch"};
const std::pair<std::string, std::string> L{"Left", "pinch"};
const std::pair<std::string, std::string> RFist{"Right", "fist"};

// exclusive picks SingleHandExclusiveClickPressEvent over ClickPressEvent. triggers lists what the
// driver binds and records, so unlisted triggers are unbound.
struct Script {
    std::string name;
    bool exclusive;
    std::vector<std::string> triggers;
    std::vector<Frame> frames;
    // Calls when the event is removed after the last frame.
    std::vector<testing::Call> on_remove;
    // Left empty, the mapping is chosen in the loop below: the right hand alone, or with the left
    // as off hand when exclusive.
    BodypartNames mapping = {};
};

TEST(ClickPressEvent, ScriptedHolds) {
    const std::vector<std::string> all = {"click", "press", "release"};
    const auto click = call("click");
    const auto press = call("press");
    const auto release = call("release");
    // In the first script the pinch clicks on its first frame, a joining fist changes nothing, and
    // release comes in the frame the pinch ends. Click takes the place of press while both are
    // bound.
    const std::vector<Script> scripts = {
        {"one hold clicks once and releases once",
         false,
         all,
         {{{R}, {click}}, {{R}, {}}, {{R, RFist}, {}}, {{}, {release}}, {{}, {}}},
         {}},
        {"press when click is unbound",
         false,
         {"press", "release"},
         {{{R}, {press}}, {{}, {release}}},
         {}},
        {"only release bound", false, {"release"}, {{{R}, {}}, {{}, {release}}}, {}},
        {"nothing bound", false, {}, {{{R}, {}}, {{}, {}}}, {}},
        {"the off hand is not watched", false, all, {{{L}, {}}, {{L}, {}}}, {}},
        {"removal during a hold releases", false, all, {{{R}, {click}}, {{R}, {}}}, {release}},
        {"removal between holds calls nothing", false, all, {{{R}, {click}}, {{}, {release}}}, {}},
        {"removal of an unbound release calls nothing", false, {"click"}, {{{R}, {click}}}, {}},
        {"either hand ends a shared hold",
         false,
         all,
         {{{R}, {click}}, {{R, L}, {}}, {{L}, {release}}, {{L}, {}}},
         {},
         {{"Left", "hand"}, {"Right", "hand"}}},
        {"exclusive: both hands in one frame", true, all, {{{R, L}, {}}, {{R, L}, {}}}, {}},
        {"exclusive: both hands in one frame, off hand first",
         true,
         all,
         {{{L, R}, {}}, {{}, {}}},
         {}},
        {"exclusive: off hand first, then it lets go",
         true,
         all,
         {{{L}, {}}, {{L, R}, {}}, {{R}, {click}}, {{}, {release}}},
         {}},
        {"exclusive: off hand joins and leaves during a hold",
         true,
         all,
         {{{R}, {click}}, {{R, L}, {}}, {{R}, {}}, {{}, {release}}},
         {}},
        // The hand letting go ends the hold at once, the off hand still holding on.
        {"exclusive: the hand lets go while the off hand holds",
         true,
         all,
         {{{R}, {click}}, {{R, L}, {}}, {{L}, {release}}, {{L}, {}}, {{}, {}}},
         {}},
        {"exclusive: removal while both hold releases once",
         true,
         all,
         {{{R}, {click}}, {{R, L}, {}}},
         {release}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        EventDriver driver;
        std::shared_ptr<SimpleGestureEvent> event;
        BodypartNames mapping = script.mapping;
        if (script.exclusive) {
            event = std::make_shared<SingleHandExclusiveClickPressEvent>("pinch");
            // An off-hand pinch that is active first, or in the same frame, keeps the right hand
            // from clicking until the off hand lets go.
            if (mapping.empty()) mapping = {{"Right", "hand"}, {"Left", "off_hand"}};
        } else {
            event = std::make_shared<ClickPressEvent>("pinch");
            if (mapping.empty()) mapping = {{"Right", "hand"}};
        }
        driver.add(event, mapping, script.triggers);
        run_frames(driver, script.frames);
        // Removal comes after the last frame, and only its calls are compared with on_remove.
        driver.remove();
        EXPECT_EQ(driver.take(), script.on_remove);
    }
}

// The pinch is active for two frames before the event is added. add() reports it, so the event is
// active at once and clicks in its first own frame.
TEST(ClickPressEvent, AddedWhileTheGestureIsHeldClicksInItsFirstFrame) {
    EventDriver driver;
    driver.frame({R});
    driver.frame({R});
    driver.add(std::make_shared<ClickPressEvent>("pinch"), {{"Right", "hand"}},
               {"click", "release"});
    EXPECT_TRUE(driver.active());
    testing::run_frames(driver, {{{R}, {call("click")}}, {{}, {call("release")}}});
}

TEST(ClickPressEvent, ExtraBodypartTypesMustBeMappedButKeepNoSlots) {
    EventDriver driver;
    auto event = std::make_shared<ClickPressEvent>("pinch", NameSet{"other"});
    // Mapping only the hand leaves the extra type "other" unmapped, which is refused.
    EXPECT_THROW(event->set_bodypart_names({{"Right", "hand"}}), RuntimeError);
    driver.add(event, {{"Right", "hand"}, {"Left", "other"}}, {"click"});
    // The left pinch, on the "other" body part, calls nothing; the right pinch clicks.
    testing::run_frames(driver, {{{L}, {}}, {{R}, {call("click")}}});
}

}  // namespace
}  // namespace vantor::click_press_event_test
