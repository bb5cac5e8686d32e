// Following the hand facing the camera, and lasting changes between idle and active hands.
#include <gtest/gtest.h>

#include "event_driver.hpp"
#include "gesture_events/hand_active_event.hpp"
#include "gesture_events/idle_state_change_event.hpp"

namespace vantor::hand_presence_events_test {
namespace {

using testing::call;
using testing::EventDriver;
using testing::Holds;

// RFace and LFace are (body part, gesture) entries for Holds: putting one in a frame's Holds means
// that hand shows facing_camera in that frame.
const std::pair<std::string, std::string> RFace{"Right", "facing_camera"};
const std::pair<std::string, std::string> LFace{"Left", "facing_camera"};

TEST(HandActiveEvent, MovesWithTheNewestPalmCentre) {
    EventDriver driver;
    // Both hands are bound under the one name "hand", so they share a single slot, and only the
    // "move" trigger is bound.
    driver.add(std::make_shared<HandActiveEvent>(), {{"Right", "hand"}, {"Left", "hand"}},
               {"move"});
    // Each entry pairs what is held in a frame with the calls expected after it. Frame 1 holds
    // nothing, so nothing is expected.
    const std::vector<std::pair<Holds, std::vector<testing::Call>>> frames = {
        {{}, {}},
        {{RFace}, {call("move", {0.5, 0.625})}},
        {{RFace}, {call("move", {0.25, 0.625})}},
        // The slot holds the gesture activated last.
        {{RFace, LFace}, {call("move", {0.75, 0.5})}},
        // Either hand ending empties the shared slot.
        {{LFace}, {}},
        {{}, {}},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        // The right palm sits at x 0.5 for frames 1 and 2 and at 0.25 afterwards, so frame 2
        // expects move(0.5, 0.625) and frame 3 expects move(0.25, 0.625). The z of -0.5 never
        // reaches the call, which carries only x and y.
        const double x = i < 2 ? 0.5 : 0.25;
        driver.set_landmarks("Right", {{"palm_center", {x, 0.625, -0.5}}});
        // The left palm stays at (0.75, 0.5). It appears only in frame 4, where Left has joined
        // Right in facing the camera.
        driver.set_landmarks("Left", {{"palm_center", {0.75, 0.5, 0.0}}});
        // Landmarks are set before each frame so that the event reads this frame's palm positions.
        // take() then drains the calls the frame produced.
        driver.frame(frames[i].first);
        EXPECT_EQ(driver.take(), frames[i].second);
    }
}

// Each script runs on a fresh driver and a fresh event. A fired frame is counted from 1.
TEST(IdleStateChangeEvent, ScriptedChanges) {
    testing::TempDataDir data;
    struct Script {
        std::string name;
        // The starting state also decides the only call a script may see: "active" when it starts
        // idle, "idle" otherwise, as checked below.
        bool currently_idle;
        // The trace for "a hand resets the idle count" with 3 frames: a hand in frame 2 restarts
        // the count, so empty frames 3, 4 and 5 fire at 5. With 1 frame, each empty frame fires
        // (1, 2, 4) and the hand frame 3 does not. Zero or negative values never fire.
        int frames_for_switch;
        std::vector<Holds> frames;
        std::vector<int> fired;
    };
    const std::vector<Script> scripts = {
        {"idle every third frame without a hand",
         false,
         3,
         std::vector<Holds>(9, Holds{}),
         {3, 6, 9}},
        {"a hand resets the idle count", false, 3, {{}, {RFace}, {}, {}, {}, {}}, {5}},
        {"active after three frames of the gesture, repeating",
         true,
         3,
         {{}, {RFace}, {RFace}, {RFace}, {RFace}, {RFace}, {RFace}},
         {4, 7}},
        {"the gesture ending early resets the active count",
         true,
         3,
         {{RFace}, {RFace}, {}, {RFace}, {RFace}, {RFace}},
         {6}},
        {"one frame fires every frame", false, 1, {{}, {}, {RFace}, {}}, {1, 2, 4}},
        {"zero frames never fire", false, 0, {{}, {}, {}}, {}},
        {"negative frames never fire", true, -1, {{RFace}, {RFace}}, {}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        // The setting is written before this script's event is built, so each script sees its own
        // frames_for_switch.
        testing::set_setting(data, "events/idle_state_change/frames_for_switch",
                             script.frames_for_switch);
        EventDriver driver;
        driver.add(std::make_shared<IdleStateChangeEvent>(script.currently_idle),
                   {{"Right", "hand"}}, {"idle", "active"});
        // Right after add, the driver reports active exactly when the event did not start idle.
        EXPECT_EQ(driver.active(), !script.currently_idle);
        std::vector<int> fired;
        for (std::size_t i = 0; i < script.frames.size(); ++i) {
            driver.frame(script.frames[i]);
            for (const auto& c : driver.take()) {
                // Every call must be the opposite of the starting state and carry no arguments. A
                // script that fires repeatedly therefore repeats the same call.
                EXPECT_EQ(c, call(script.currently_idle ? "active" : "idle"));
                fired.push_back(static_cast<int>(i + 1));
            }
        }
        EXPECT_EQ(fired, script.fired);
        driver.remove();
        // Removal adds no call.
        EXPECT_TRUE(driver.take().empty());
    }
}

}  // namespace
}  // namespace vantor::hand_presence_events_test
