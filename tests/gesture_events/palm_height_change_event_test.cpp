// Palm height levels announced after a configured number of frames, and the check that every
// level produced is one the area of interest accepts.
#include "gesture_events/palm_height_change_event.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "core/errors.hpp"
#include "event_driver.hpp"

namespace vantor::palm_height_change_event_test {
namespace {

using nlohmann::ordered_json;
using testing::call;
using testing::EventDriver;

const std::pair<std::string, std::string> Face{"Right", "facing_camera"};

class PalmHeightChange : public ::testing::Test {
  protected:
    // Four lower bounds, so heights give levels 0 to 3. The area of interest's four spacing levels
    // match that count.
    void SetUp() override {
        testing::set_setting(data, "events/palm_height_change/levels", {0, 0.1, 0.2, 0.3});
        testing::set_setting(data, "handlers/aoi/spacing_levels", {0.4, 0.6, 0.8, 0.9});
    }
    testing::TempDataDir data;
};

struct Script {
    std::string name;
    int frames_for_switch;
    // The level passed to the constructor; with none given, setup announces level 0.
    std::optional<int> active_level;
    // The level the hand shows in each frame (its palm height in the middle of the level), or
    // no value when it does not face the camera.
    std::vector<std::optional<int>> levels;
    // The frame (from 1) of each announcement and its level; 0 is set_up.
    std::vector<std::pair<int, int>> announced;
};

TEST_F(PalmHeightChange, AnnouncesALevelHeldForTheConfiguredFrames) {
    // Traces with 3 frames: 2, 2, 2 announces at frame 3; a return to the active level 1 in frame
    // 3 restarts the count, so 2, 2, 2 afterwards announces at 6. A frame without the hand neither
    // resets nor counts, so the third frame of level 2 is frame 4. A starting level of 2 is never
    // announced again, while no starting level lets 0 be announced at frame 3.
    const std::vector<Script> scripts = {
        {"three frames at a new level", 3, 1, {2, 2, 2, 2}, {{0, 1}, {3, 2}}},
        {"the active level resets the count", 3, 1, {2, 2, 1, 2, 2, 2}, {{0, 1}, {6, 2}}},
        {"a third level restarts the count", 3, 1, {2, 2, 3, 3, 3}, {{0, 1}, {5, 3}}},
        {"one frame suffices", 1, 1, {2, 1, 0}, {{0, 1}, {1, 2}, {2, 1}, {3, 0}}},
        {"zero frames never announce", 0, 1, {2, 2, 3}, {{0, 1}}},
        {"negative frames never announce", -1, std::nullopt, {2, 2}, {{0, 0}}},
        {"without a starting level, level 0 is announced too",
         3,
         std::nullopt,
         {0, 0, 0, 0},
         {{0, 0}, {3, 0}}},
        {"the starting level counts as active", 3, 2, {2, 2, 2, 2}, {{0, 2}}},
        {"counting goes on after the hand returns",
         3,
         1,
         {2, 2, std::nullopt, 2},
         {{0, 1}, {4, 2}}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.name);
        testing::set_setting(data, "events/palm_height_change/frames_for_switch",
                             script.frames_for_switch);
        EventDriver driver;
        driver.add(std::make_shared<PalmHeightChangeEvent>(script.active_level),
                   {{"Right", "hand"}}, {"level_change"});
        std::vector<std::pair<int, int>> announced;
        // Every level_change call must carry exactly one integer, the level.
        const auto collect = [&](int frame) {
            for (const auto& c : driver.take()) {
                ASSERT_EQ(c.args.size(), 1u);
                announced.emplace_back(frame, static_cast<int>(c.args[0].as_int()));
            }
        };
        collect(0);
        for (std::size_t i = 0; i < script.levels.size(); ++i) {
            const auto level = script.levels[i];
            // The height sits mid-level, e.g. level 2 gives 0.25, between the bounds 0.2 and 0.3.
            // Without a level, the landmarks stay as they were, and the hand is simply not held.
            if (level) driver.set_landmarks("Right", testing::hand(0.05 + 0.1 * *level));
            driver.frame(level ? testing::Holds{Face} : testing::Holds{});
            collect(static_cast<int>(i + 1));
        }
        EXPECT_EQ(announced, script.announced);
        driver.remove();
        // Removal calls level_change with no arguments.
        EXPECT_EQ(driver.take(), (std::vector{call("level_change")}));
    }
}

TEST_F(PalmHeightChange, BoundsAreLowerEdgesOfTheirLevels) {
    testing::set_setting(data, "events/palm_height_change/levels", {0, 0.15, 0.25});
    testing::set_setting(data, "events/palm_height_change/frames_for_switch", 1);
    EventDriver driver;
    driver.add(std::make_shared<PalmHeightChangeEvent>(), {{"Right", "hand"}}, {"level_change"});
    // Drains the level announced by add, so only frame calls remain.
    driver.take();
    // Heights exact in binary so that equality with a bound is real equality.
    const std::vector<std::pair<double, std::vector<testing::Call>>> frames = {
        {0.125, {call("level_change", {0})}},
        {0.25, {call("level_change", {2})}},
        {0.1875, {call("level_change", {1})}},
        {0.5, {call("level_change", {2})}},
        {0.375, {}},
    };
    for (const auto& [height, expected] : frames) {
        SCOPED_TRACE(height);
        driver.set_landmarks(
            "Right", {{"wrist", {0.5, 0.75, 0.0}}, {"middle_base", {0.5, 0.75 - height, 0.0}}});
        driver.frame({Face});
        EXPECT_EQ(driver.take(), expected);
    }
}

TEST_F(PalmHeightChange, LevelsMustFitTheAreaOfInterestWhenBound) {
    struct Case {
        ordered_json levels;
        ordered_json spacing;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {{0, 0.15, 0.25}, {0.5, 0.7, 0.9}, true},     {{-0.1, 0.2}, {0.5, 0.7, 0.9}, true},
        {{0.1, 0.2}, {0.5, 0.7, 0.9}, false},     // heights below 0.1 give level -1
        {ordered_json::array(), {0.5}, false},    // every height gives level -1
        {{0, 0.3, 0.2}, {0.5, 0.7, 0.9}, false},  // not ascending
        {{0, 0.1, 0.2, 0.3}, {0.5, 0.7, 0.9}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels.dump() + " " + c.spacing.dump());
        testing::set_setting(data, "events/palm_height_change/levels", c.levels);
        testing::set_setting(data, "handlers/aoi/spacing_levels", c.spacing);
        PalmHeightChangeEvent event;
        // The check runs only when level_change is bound. A refusal throws ValueError with both
        // setting keys in its message.
        event.set_trigger_functions({});  // unbound: nothing to check
        try {
            event.set_trigger_functions({{"level_change", [](const ValueList&) {}}});
            EXPECT_TRUE(c.accepted);
        } catch (const ValueError& e) {
            EXPECT_FALSE(c.accepted);
            const std::string message = e.what();
            EXPECT_NE(message.find("events/palm_height_change/levels"), std::string::npos);
            EXPECT_NE(message.find("handlers/aoi/spacing_levels"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace vantor::palm_height_change_event_test
