// The in-air keyboard's feeds: fingertips of the hands facing the camera, and finger clicks.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "event_driver.hpp"
#include "gesture_events/keyboard_active_event.hpp"
#include "gesture_events/keyboard_click_event.hpp"

namespace vantor::keyboard_events_test {
namespace {

using testing::call;
using testing::EventDriver;
using testing::Frame;

const std::pair<std::string, std::string> RFace{"Right", "facing_camera"};
const std::pair<std::string, std::string> LFace{"Left", "facing_camera"};

// Example: tips(0.5, 0.55, {"index_tip"}) gives [[0.48, 0.45, "index_tip"]]. Each tip is [x, y,
// name], with y 0.1 above base_y and only index_tip offset by -0.02 in x.
ValueList tips(double x, double base_y, const std::vector<std::string>& names) {
    // Where testing::hand() puts the tips.
    ValueList out;
    for (const auto& name : names) {
        const double dx = name == "index_tip" ? -0.02 : 0.0;
        out.push_back(ValueList{x + dx, base_y - 0.1, name});
    }
    return out;
}

TEST(KeyboardActiveEvent, ReportsFingertipsOfFacingHandsEveryFrame) {
    testing::TempDataDir data;
    EventDriver driver;
    driver.set_landmarks("Right", testing::hand(0.25, 0.5));
    driver.set_landmarks("Left", testing::hand(0.25, 0.25));
    // The bound names dom_hand and off_hand become the keys of the move dictionary.
    driver.add(std::make_shared<KeyboardActiveEvent>(),
               {{"Right", "dom_hand"}, {"Left", "off_hand"}}, {"move", "clear"});
    // Active at once after add, before any frame runs.
    EXPECT_TRUE(driver.active());
    const std::vector<std::string> names = {"index_tip", "middle_tip"};
    const Value right = tips(0.5, 0.55, names);
    const Value left = tips(0.25, 0.55, names);
    // move fires every frame, with an empty dictionary when no hand faces the camera. Only hands
    // that face the camera are listed. Removal calls clear.
    testing::run_frames(
        driver,
        {{{}, {call("move", {ValueDict{}})}},
         {{LFace}, {call("move", {ValueDict{{"off_hand", left}}})}},
         {{LFace, RFace}, {call("move", {ValueDict{{"dom_hand", right}, {"off_hand", left}}})}},
         {{}, {call("move", {ValueDict{}})}}});
    driver.remove();
    EXPECT_EQ(driver.take(), (std::vector{call("clear")}));
}

TEST(KeyboardActiveEvent, FingerListSettings) {
    testing::TempDataDir data;
    struct Case {
        nlohmann::ordered_json landmarks;
        std::vector<std::string> tips;
    };
    // Listed fingers become "<name>_tip" entries. A repeated finger is kept once, at its first
    // place, so middle, index, middle gives middle_tip then index_tip. An empty list still moves,
    // with an empty tip list under dom_hand.
    for (const auto& c :
         std::vector<Case>{{{"middle", "index", "middle"}, {"middle_tip", "index_tip"}},
                           {nlohmann::ordered_json::array(), {}}}) {
        SCOPED_TRACE(c.landmarks.dump());
        testing::set_setting(data, "events/keyboard/landmarks", c.landmarks);
        EventDriver driver;
        driver.set_landmarks("Right", testing::hand(0.25, 0.5));
        driver.add(std::make_shared<KeyboardActiveEvent>(),
                   {{"Right", "dom_hand"}, {"Left", "off_hand"}}, {"move"});
        testing::run_frames(
            driver,
            {{{RFace}, {call("move", {ValueDict{{"dom_hand", tips(0.5, 0.55, c.tips)}}})}}});
    }
    // wrist is not accepted as a finger. The error message names the key, and KeyboardClickEvent
    // refuses the same setting.
    testing::set_setting(data, "events/keyboard/landmarks", {"index", "wrist"});
    try {
        KeyboardActiveEvent event;
        ADD_FAILURE();
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("events/keyboard/landmarks"), std::string::npos);
    }
    EXPECT_THROW(KeyboardClickEvent(), ValueError);
}

TEST(KeyboardClickEvent, ClicksWithTimeHeldAndReleasesPerHand) {
    testing::TempDataDir data;
    EventDriver driver;
    auto event = std::make_shared<KeyboardClickEvent>();
    // With the default fingers, the click event watches one pinch gesture per finger.
    EXPECT_EQ(event->get_all_used_gestures(), (NameSet{"index_pinch", "middle_pinch"}));
    driver.add(event, {{"Right", "dom_hand"}, {"Left", "off_hand"}}, {"click", "release"});
    const std::pair<std::string, std::string> RIndex{"Right", "index_pinch"};
    const std::pair<std::string, std::string> LIndex{"Left", "index_pinch"};
    const std::pair<std::string, std::string> RMiddle{"Right", "middle_pinch"};
    // A click carries the binding name, the gesture and the seconds the pinch has been held; a
    // release carries the binding name and the gesture.
    const auto click = [](const char* hand, const char* gesture, double t) {
        return call("click", {hand, gesture, t});
    };
    const auto release = [](const char* hand, const char* gesture) {
        return call("release", {hand, gesture});
    };
    // Unlike KeyboardActiveEvent, this one is not active right after add.
    EXPECT_FALSE(driver.active());
    for (std::size_t i = 0; i < 6; ++i) {
        // Times held are exact in quarter seconds.
        const std::vector<Frame> frames = {
            {{RIndex}, {click("dom_hand", "index_pinch", 0.0)}},
            {{RIndex, LIndex},
             {click("dom_hand", "index_pinch", 0.25), click("off_hand", "index_pinch", 0.0)}},
            {{LIndex, RMiddle},
             {release("dom_hand", "index_pinch"), click("dom_hand", "middle_pinch", 0.0),
              click("off_hand", "index_pinch", 0.25)}},
            {{}, {release("dom_hand", "middle_pinch"), release("off_hand", "index_pinch")}},
            {{}, {}},
            {{RIndex}, {click("dom_hand", "index_pinch", 0.0)}},
        };
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        // Each frame advances time by 0.25 seconds, which gives the held times above.
        driver.frame(frames[i].holds, 0.25);
        EXPECT_EQ(driver.take(), frames[i].expect);
    }
    // Switching away with a finger still pinched lets go of its key.
    driver.remove();
    EXPECT_EQ(driver.take(), (std::vector{release("dom_hand", "index_pinch")}));
}

TEST(KeyboardClickEvent, NoFingersMeansNeverActive) {
    testing::TempDataDir data;
    testing::set_setting(data, "events/keyboard/landmarks", nlohmann::ordered_json::array());
    EventDriver driver;
    auto event = std::make_shared<KeyboardClickEvent>();
    EXPECT_TRUE(event->get_all_used_gestures().empty());
    driver.add(event, {{"Right", "dom_hand"}, {"Left", "off_hand"}}, {"click", "release"});
    testing::run_frames(driver, {{{{"Right", "index_pinch"}}, {}}});
    // With no fingers, no gesture is watched, so even a held pinch leaves the event inactive.
    EXPECT_FALSE(driver.active());
}

}  // namespace
}  // namespace vantor::keyboard_events_test
