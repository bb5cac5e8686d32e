// Combinations of gestures held and not held, firing once per period at a frame count.
#include "gesture_events/gestures_active_event.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "event_driver.hpp"

namespace vantor::gestures_active_event_test {
namespace {

using testing::EventDriver;
using testing::Holds;

// One scripted run: the wanted gesture states, the frame count at which a period fires, and the
// frames in which it is expected to fire.
struct Script {
    std::string name;
    DesiredGestureStates desired;
    // Counts of zero or below never fire.
    int frames_nr;
    // Holds per frame, and the frames (from 1) in which "active" is expected.
    std::vector<Holds> frames;
    std::vector<int> fired;
    // Frames played before the event is added.
    std::vector<Holds> before = {};
};

TEST(GesturesActiveEvent, ScriptedCombinations) {
    const std::pair<std::string, std::string> RFist{"Right", "fist"};
    const std::pair<std::string, std::string> LFist{"Left", "fist"};
    const std::pair<std::string, std::string> ROpen{"Right", "open"};
    const std::pair<std::string, std::string> HeadNod{"head", "nod"};
    // Each combination maps a bodypart type to the gestures wanted held (true) or wanted absent
    // (false).
    const DesiredGestureStates fist = {{"dom_hand", {{"fist", true}}}};
    const DesiredGestureStates fist_not_open = {{"dom_hand", {{"fist", true}, {"open", false}}}};
    const DesiredGestureStates fist_and_nod = {{"dom_hand", {{"fist", true}}},
                                               {"head", {{"nod", true}}}};
    const DesiredGestureStates both_fists = {{"dom_hand", {{"fist", true}}},
                                             {"off_hand", {{"fist", true}}}};
    const DesiredGestureStates not_open = {{"dom_hand", {{"open", false}}}};
    // Traces: with a count of 3 and fist held from frame 1 and nod from frame 5, the combination
    // first holds in frame 5 and fires at frame 7; frames played before adding count too, so a
    // count of 4 after two earlier fist frames fires at frame 2.
    const std::vector<Script> scripts = {
        {"fires in the frame the combination completes",
         fist,
         1,
         {{RFist}, {RFist}, {RFist}, {}, {RFist}},
         {1, 5}},
        {"fires once at the count", fist, 3, {{RFist}, {RFist}, {RFist}, {RFist}, {RFist}}, {3}},
        {"a count of 0 never fires", fist, 0, {{RFist}, {RFist}}, {}},
        {"a negative count never fires", fist, -2, {{RFist}, {RFist}}, {}},
        {"the newest gesture sets the count",
         fist_and_nod,
         3,
         {{RFist},
          {RFist},
          {RFist},
          {RFist},
          {RFist, HeadNod},
          {RFist, HeadNod},
          {RFist, HeadNod},
          {RFist, HeadNod}},
         {7}},
        {"a gesture wanted absent breaks the period; letting go starts a new one",
         fist_not_open,
         2,
         {{RFist}, {RFist}, {RFist, ROpen}, {RFist, ROpen}, {RFist}, {RFist}, {RFist}},
         {2, 6}},
        {"only absences count the frames of the period",
         not_open,
         2,
         {{}, {}, {}, {ROpen}, {}, {}, {}},
         {2, 6}},
        {"an empty combination always holds", {}, 2, {{}, {}, {}}, {2}},
        {"the same gesture wanted on both hands",
         both_fists,
         1,
         {{RFist}, {RFist}, {RFist, LFist}, {RFist, LFist}},
         {3}},
        {"added with the count already past: no fire",
         fist,
         2,
         {{RFist}, {RFist}},
         {},
         {{RFist}, {RFist}}},
        {"added before the count is reached: fires at it",
         fist,
         4,
         {{RFist}, {RFist}},
         {2},
         {{RFist}, {RFist}}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        // Right, Left and head are the driver's bodypart names; each script starts from a driver
        // with no history beyond its before frames.
        EventDriver driver({"Left", "Right", "head"});
        for (const auto& holds : script.before) driver.frame(holds);
        // Maps only the types the combination uses, so an empty combination is added with an empty
        // mapping.
        BodypartNames mapping;
        for (const auto& [type, states] : script.desired) {
            if (type == "dom_hand") mapping["Right"] = type;
            if (type == "off_hand") mapping["Left"] = type;
            if (type == "head") mapping["head"] = type;
        }
        driver.add(std::make_shared<GesturesActiveEvent>(script.desired, script.frames_nr), mapping,
                   {"active"});
        std::vector<int> fired;
        // Frames are numbered from 1 so they match the fired lists; each "active" call in a frame
        // records that frame once.
        for (std::size_t i = 0; i < script.frames.size(); ++i) {
            driver.frame(script.frames[i]);
            for (const auto& c : driver.take()) {
                EXPECT_EQ(c, testing::call("active"));
                fired.push_back(static_cast<int>(i + 1));
            }
        }
        EXPECT_EQ(fired, script.fired);
    }
}

// A gesture wanted absent still counts as used, and a type with no gestures still counts as a
// type; a mapping that names dom_hand but leaves head out is rejected with RuntimeError.
TEST(GesturesActiveEvent, UsesEveryNamedGestureAndType) {
    GesturesActiveEvent event({{"dom_hand", {{"fist", true}, {"open", false}}}, {"head", {}}});
    EXPECT_EQ(event.get_all_used_gestures(), (NameSet{"fist", "open"}));
    EXPECT_EQ(event.get_bodypart_types(), (NameSet{"dom_hand", "head"}));
    EXPECT_THROW(event.set_bodypart_names({{"Right", "dom_hand"}}), RuntimeError);
}

}  // namespace
}  // namespace vantor::gestures_active_event_test
