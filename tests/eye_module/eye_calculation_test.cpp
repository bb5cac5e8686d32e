// The gaze-to-screen mapping: the worked set-ups, the line of sight followed backwards, and the
// inputs for which there is no point to give.
#include "eye_module/eye_calculation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "platform/recording/recording_input.hpp"
#include "support/temp_data.hpp"
#include "tools/config.hpp"

namespace vantor::eye_calculation_test {
namespace {

using nlohmann::ordered_json;

// Writes one eye setting through the shared Config. A Gaze2Screen reads its settings when it is
// built, so only objects constructed afterwards see the change.
void set_eye(const std::string& key, const ordered_json& value) {
    Config::instance().get_editor().update("modules/eye/" + key, value);
}

// A 48 x 27 cm screen with the camera 1 cm above it, nose distances reduced by 5 cm, no
// correction.
void plain_setup() {
    set_eye("screen_w", 48);
    set_eye("screen_h", 27);
    set_eye("camera_h", 1);
    set_eye("distance_bias", 5);
    set_eye("ys_calibrate", 0);
    set_eye("x_l_coefficient", 1);
    set_eye("x_r_coefficient", 1);
    set_eye("y_coefficient", 1);
    set_eye("x_bias", 0);
    set_eye("x_r_y_coefficient", 0);
    set_eye("y_x_coefficient", 0);
}

// Each test starts from plain_setup. data_ is a member, so its temporary data folder is in place
// before SetUp runs.
class Gaze2ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { plain_setup(); }
    testing::TempDataDir data_;
    platform::RecordingInput screen_;  // one 1920 x 1080 monitor
};

TEST_F(Gaze2ScreenTest, TheWorkedSetupsGiveTheirPoints) {
    {
        SCOPED_TRACE("no correction: (0.25, 0.5)");
        const Gaze2Screen g(&screen_);
        EXPECT_EQ(g.monitor_width, 1920);
        EXPECT_EQ(g.monitor_height, 1080);
        // The expected values follow the line of sight from the nose. The distance 55 less the
        // bias 5 is 50, so t = 50 / 0.5 = 100, x = 2 + 100·0.1 = 12 and y = -5 + 100·(-0.095) =
        // -14.5.
        const auto [x1, y1] = g.point2screen(g.nose_process({55, 2, -5}),
                                             Gaze2Screen::gaze_process({0.1, -0.095, 0.5}));
        EXPECT_NEAR(x1, 12.0, 1e-12);
        EXPECT_NEAR(y1, -14.5, 1e-12);
        // The screen position mirrors x about half the width and measures y downward from the
        // camera: 24 - 12 = 12 and 14.5 - 1 = 13.5 cm.
        const auto [xs, ys] = g.convert2screen(x1, y1);
        EXPECT_NEAR(xs, 12.0, 1e-12);
        EXPECT_NEAR(ys, 13.5, 1e-12);
        // At 1920 / 48 = 1080 / 27 = 40 pixels per centimetre both ways, 12 cm is 480 px and 13.5
        // cm is 540 px. These are a quarter and a half of the monitor.
        const auto [xp, yp] = g.convert2pixel(xs, ys);
        EXPECT_NEAR(xp, 480.0, 1e-9);
        EXPECT_NEAR(yp, 540.0, 1e-9);
        const auto point = g.get_coor({0.1, -0.095, 0.5}, {55, 2, -5});
        ASSERT_TRUE(point);
        EXPECT_NEAR(point->first, 0.25, 1e-12);
        EXPECT_NEAR(point->second, 0.5, 1e-12);
    }
    {
        SCOPED_TRACE("a gaze to the right of the camera, with the correction terms");
        set_eye("x_r_coefficient", 1.2);
        set_eye("x_bias", 0.5);
        set_eye("x_r_y_coefficient", 0.01);
        set_eye("y_coefficient", 1.1);
        set_eye("y_x_coefficient", 0.01);
        const Gaze2Screen g(&screen_);
        const auto [x1, y1] = g.point2screen(g.nose_process({55, 2, -5}),
                                             Gaze2Screen::gaze_process({-0.2, -0.1, 0.5}));
        EXPECT_NEAR(x1, -18.4, 1e-12);
        EXPECT_NEAR(y1, -19.26, 1e-12);
        // Through the same steps: 24 + 18.4 = 42.4 cm across and 19.26 - 1 = 18.26 cm down. 18.26
        // / 27 ≈ 0.6763.
        const auto point = g.get_coor({-0.2, -0.1, 0.5}, {55, 2, -5});
        ASSERT_TRUE(point);
        EXPECT_NEAR(point->first, 42.4 * 1080 / (27.0 * 1920), 1e-12);
        EXPECT_NEAR(point->first, 0.8833, 5e-5);
        EXPECT_NEAR(point->second, 0.6763, 5e-5);
    }
    {
        SCOPED_TRACE("a 40 x 30 cm screen: the densities cross, the centre is not (0.5, 0.5)");
        set_eye("screen_w", 40);
        set_eye("screen_h", 30);
        const Gaze2Screen g(&screen_);
        // 20 cm times 1080 / 30 = 36 px/cm gives 720 px, and 15 cm times 1920 / 40 = 48 px/cm also
        // gives 720 px. As fractions of 1920 and 1080 these are 0.375 and 2/3.
        const auto [xp, yp] = g.convert2pixel(20, 15);
        const auto [xper, yper] = g.xy2screen_percent(xp, yp);
        EXPECT_NEAR(xper, 0.375, 1e-12);
        EXPECT_NEAR(yper, 2.0 / 3.0, 1e-12);
    }
}

TEST_F(Gaze2ScreenTest, HalfAnOddWidthAndTheBranchAtZeroAreKept) {
    set_eye("screen_w", 47);
    set_eye("x_l_coefficient", 2);
    set_eye("x_r_coefficient", 3);
    const Gaze2Screen g(&screen_);
    // 47 / 2 keeps its half, so the width is halved in floating point.
    EXPECT_DOUBLE_EQ(g.convert2screen(0, 0).first, 23.5);
    // x = 0 takes the left coefficient (no change at 0 either way), the bias shows the branch.
    set_eye("x_bias", 1);
    const Gaze2Screen biased(&screen_);
    EXPECT_DOUBLE_EQ(biased.point2screen({0, -2, 10}, {0, 0.1, -1}).first, 1.0);
    // The expected values are 2·1 + 1 = 3 for x = 1 and 3·(-1) + 1 = -2 for x = -1: the
    // coefficient first, then the bias.
    EXPECT_DOUBLE_EQ(biased.point2screen({1, 0, 10}, {0, 0, -1}).first, 3.0);
    EXPECT_DOUBLE_EQ(biased.point2screen({-1, 0, 10}, {0, 0, -1}).first, -2.0);
}

TEST_F(Gaze2ScreenTest, ALineOfSightFollowedBackwardsStillMeetsTheScreen) {
    const Gaze2Screen g(&screen_);
    // The gaze's third component has the same sign as the distance: t = -100.
    const auto point = g.get_coor({0.1, -0.095, -0.5}, {55, 2, -5});
    ASSERT_TRUE(point);
    // x = 2 - 10 = -8, y = -5 + 9.5 = 4.5.
    EXPECT_NEAR(point->first, (8.0 + 24.0) / 27.0 * 1080 / 1920, 1e-12);
    // The crossed factors reduce to 32 / 48 and -5.5 / 27, each distance over its own screen side.
    // The y fraction is negative because the point lies above the screen.
    EXPECT_NEAR(point->second, (-4.5 - 1.0) / 48.0 * 1920 / 1080, 1e-12);
    // Far to one side: beyond the screen, returned as it is.
    const auto aside = g.get_coor({0.6, 0, 0.5}, {55, 2, -5});
    ASSERT_TRUE(aside);
    // Nothing is clamped. A gaze component of 0.6 carries the point to 2 + 100·0.6 = 62 cm, and 24
    // - 62 = -38 cm falls below zero.
    EXPECT_LT(aside->first, 0.0);
}

TEST_F(Gaze2ScreenTest, NoPointWhenThereIsNoneToGive) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> gaze;
        std::vector<double> nose;
    };
    // None of these has a finite intersection. A zero third gaze component leaves t undefined (0 /
    // 0 when the nose is 5 - 5 = 0 away), NaN and infinity propagate, short or empty vectors
    // answer nothing, and 1e308 / 1e-300 overflows.
    const std::vector<Case> cases = {
        {"a gaze parallel to the screen", {0.1, 0.1, 0.0}, {55, 2, -5}},
        {"parallel, the nose in the plane", {0.1, 0.1, 0.0}, {5, 2, -5}},
        {"a NaN in the gaze", {nan, 0.1, 0.5}, {55, 2, -5}},
        {"an infinite nose", {0.1, 0.1, 0.5}, {55, inf, -5}},
        {"a short gaze", {0.1, 0.1}, {55, 2, -5}},
        {"an empty nose", {0.1, 0.1, 0.5}, {}},
        {"an overflow", {1e308, 0.1, 1e-300}, {55, 2, -5}},
    };
    const Gaze2Screen g(&screen_);
    for (const auto& c : cases) {
        EXPECT_FALSE(g.get_coor(c.gaze, c.nose)) << c.name;
    }

    // A screen of no centimetres divides by zero.
    set_eye("screen_h", 0);
    EXPECT_FALSE(Gaze2Screen(&screen_).get_coor({0.1, -0.095, 0.5}, {55, 2, -5}));
    // Restored, so the monitor cases below fail only because of the monitor.
    set_eye("screen_h", 27);

    // No primary screen known, a zero-sized one, or no system at all.
    platform::RecordingInput no_monitor(std::vector<platform::WorkArea>{});
    // A primary screen of height 0 counts as no monitor, as do an empty list and a null system:
    // each gives width 0 and no point.
    platform::RecordingInput flat({{0, 0, 1920, 0}});
    for (auto* system : std::vector<platform::SystemInput*>{&no_monitor, &flat, nullptr}) {
        const Gaze2Screen unknown(system);
        EXPECT_EQ(unknown.monitor_width, 0);
        EXPECT_FALSE(unknown.get_coor({0.1, -0.095, 0.5}, {55, 2, -5}));
    }
}

TEST_F(Gaze2ScreenTest, SettingsAreReadAtConstructionAndCheckedByKey) {
    const Gaze2Screen before(&screen_);
    set_eye("screen_w", 24);
    // The object built before the write keeps 48.
    EXPECT_EQ(before.screen_w, 48);
    EXPECT_EQ(Gaze2Screen(&screen_).screen_w, 24);

    set_eye("x_bias", "left");
    try {
        Gaze2Screen g(&screen_);
        ADD_FAILURE() << "a text bias was taken";
    } catch (const TypeError& e) {
        // The error names the full key path.
        EXPECT_NE(std::string(e.what()).find("modules/eye/x_bias"), std::string::npos) << e.what();
    }
    set_eye("x_bias", 0);

    auto doc = Config::instance().get_data("modules/eye");
    doc.erase("camera_h");
    // Writes the eye settings back without camera_h, so the next construction finds a key missing.
    Config::instance().get_editor().add("modules", doc, "eye");
    try {
        Gaze2Screen g(&screen_);
        ADD_FAILURE() << "a missing key was not reported";
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "JSON path does not exist");
    }
}

}  // namespace
}  // namespace vantor::eye_calculation_test
