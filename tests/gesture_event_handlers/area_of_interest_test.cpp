/*
 * Checks how AreaOfInterest maps normalised frame points onto the current monitor's work area
 * through a centred rectangle. The rectangle's height is the spacing level's value, and its width
 * is that value times the monitor's width-over-height divided by the view's. The view is a
 * FakeView 640 wide and 480 high that records each drawing as a string, and a MonitorTracker built
 * from a list of work areas supplies the monitor. The fixture stores three spacing levels, so
 * valid levels are 0 to 2. A drawing happens on construction, on each level change, and on the
 * first conversion after hiding.
 */
#include "gesture_event_handlers/area_of_interest.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "handler_test_support.hpp"

namespace vantor::area_of_interest_test {
namespace {

using platform::WorkArea;
using Strings = std::vector<std::string>;

class AreaOfInterestTest : public ::testing::Test {
  protected:
    // Three levels give the valid range 0 to 2 that the range-error messages below report.
    void SetUp() override { data_.set("handlers/aoi/spacing_levels", {0.25, 0.5, 1.0}); }
    std::shared_ptr<MonitorTracker> tracker(std::vector<WorkArea> monitors) {
        return std::make_shared<MonitorTracker>(std::move(monitors));
    }
    static void expect_near(std::pair<double, double> got, double x, double y) {
        EXPECT_NEAR(got.first, x, 0.005);
        EXPECT_NEAR(got.second, y, 0.005);
    }

    testing::HandlerData data_;
    std::shared_ptr<testing::FakeView> view_ = std::make_shared<testing::FakeView>(480, 640);
};

TEST_F(AreaOfInterestTest, MapsTheRectangleOntoTheWorkAreaWithoutClamping) {
    AreaOfInterest aoi(view_, tracker({{0, 0, 1920, 1040}}));
    aoi.update_spacing_level(1);
    // 0.5 × (1920/1040) / (640/480) = 0.5 × (24/13) × (3/4) = 9/13, so the rectangle spans x from
    // 0.5 − 9/26 to 0.5 + 9/26 and y from 0.25 to 0.75.
    EXPECT_NEAR(aoi.current_width_spacing(), 9.0 / 13.0, 1e-12);
    expect_near(aoi.convert_xy(0.5, 0.5), 960, 520);
    // x: (0.6 − 0.5 + 9/26) / (9/13) × 1920 ≈ 0.6444 × 1920 ≈ 1237.33; y: (0.4 − 0.25) / 0.5 ×
    // 1040 = 312.
    expect_near(aoi.convert_xy(0.6, 0.4), 1237.33, 312.0);
    expect_near(aoi.convert_xy(0.5 - 9.0 / 26, 0.25), 0, 0);
    expect_near(aoi.convert_xy(0.5 + 9.0 / 26, 0.75), 1920, 1040);
    // Points outside the rectangle map linearly past the work area's edges: x ≈ −0.0778 × 1920 ≈
    // −149.33 and y = 1.3 × 1040 = 1352.
    expect_near(aoi.convert_xy(0.1, 0.9), -149.33, 1352.0);
}

TEST_F(AreaOfInterestTest, DrawsLevelZeroWhenBuiltAndHidingKeepsTheMapping) {
    AreaOfInterest aoi(view_, tracker({{0, 0, 1920, 1080}}));
    // 0.25 * (16/9) / (4/3)
    const std::string level_zero =
        "area_of_interest_element width_spacing=0.3333333333333333 height_spacing=0.25";
    EXPECT_EQ(view_->updates, (Strings{level_zero}));
    const auto before = aoi.convert_xy(0.3, 0.7);
    EXPECT_EQ(view_->updates.size(), 1u);  // a shown rectangle is not drawn again per point
    // nullopt hides the rectangle, drawn as the bare element name with no spacing attributes.
    aoi.update_spacing_level(std::nullopt);
    EXPECT_EQ(view_->updates.back(), "area_of_interest_element");
    // The next conversion maps as before and puts the same rectangle back, once.
    EXPECT_EQ(aoi.convert_xy(0.3, 0.7), before);
    EXPECT_EQ(aoi.convert_xy(0.3, 0.7), before);
    EXPECT_EQ(view_->updates, (Strings{level_zero, "area_of_interest_element", level_zero}));
    // Setting a level equal to the current one still draws, so the two drawings are the same text.
    aoi.update_spacing_level(2);
    aoi.update_spacing_level(2);
    EXPECT_EQ(view_->updates[3], view_->updates[4]);
}

TEST_F(AreaOfInterestTest, RefusesLevelsOutsideTheListAndChangesNothing) {
    AreaOfInterest aoi(view_, tracker({{0, 0, 1920, 1080}}));
    aoi.update_spacing_level(1);
    const auto drawn = view_->updates.size();
    const auto before = aoi.convert_xy(0.9, 0.1);
    struct Case {
        std::int64_t level;
        const char* text;
    };
    // 1 << 40 checks that a large level is refused and written out in full in the message.
    for (const Case c : {Case{3, "3"}, Case{-1, "-1"}, Case{1LL << 40, "1099511627776"}}) {
        try {
            aoi.update_spacing_level(c.level);
            ADD_FAILURE() << "level " << c.level << " was accepted";
        } catch (const RuntimeError& e) {
            // The last part is the highest valid level, the list's size minus one.
            EXPECT_EQ(e.parts(), (Strings{"Attempt to set AOI to an invalid spacing level: ",
                                          c.text, ". Available levels are 0 - ", "2"}));
        }
    }
    EXPECT_EQ(view_->updates.size(), drawn);
    EXPECT_EQ(aoi.convert_xy(0.9, 0.1), before);
    // A starting level passed to the constructor is range-checked too.
    EXPECT_THROW(AreaOfInterest(view_, tracker({{0, 0, 10, 10}}), 5), RuntimeError);
}

TEST_F(AreaOfInterestTest, TheRectangleKeepsTheOldMonitorShapeUntilTheNextLevel) {
    // The second work area spans 1920 to 2944 by 0 to 768, so it is 1024 by 768 with centre (2432,
    // 384).
    auto shared = tracker({{0, 0, 1920, 1080}, {1920, 0, 2944, 768}});
    AreaOfInterest aoi(view_, shared, 1);
    const double wide = aoi.current_width_spacing();
    shared->change_monitor();
    EXPECT_EQ(aoi.current_width_spacing(), wide);
    // Pixels already come from the new monitor, centred on it.
    expect_near(aoi.convert_xy(0.5, 0.5), 1920 + 512, 384);
    aoi.update_spacing_level(1);
    // Only a level update recomputes the width from the monitor that is current at that moment.
    EXPECT_NEAR(aoi.current_width_spacing(), 0.5 * (1024.0 / 768.0) / (640.0 / 480.0), 1e-12);
}

TEST_F(AreaOfInterestTest, SpacingLevelsAreCheckedWhenBuilt) {
    // Out of range (a ValueError) or of the wrong kind (a TypeError), each naming the key.
    const std::pair<nlohmann::ordered_json, bool> bad[] = {{nlohmann::ordered_json::array(), false},
                                                           {{0.5, 0.0}, false},
                                                           {{0.5, -0.2}, false},
                                                           {{0.5, "0.7"}, true},
                                                           {0.5, true},
                                                           {{nullptr}, true}};
    for (const auto& [value, wrong_kind] : bad) {
        SCOPED_TRACE(value.dump());
        data_.set("handlers/aoi/spacing_levels", value);
        try {
            AreaOfInterest aoi(view_, tracker({{0, 0, 10, 10}}));
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(dynamic_cast<const TypeError*>(&e) != nullptr, wrong_kind);
            EXPECT_EQ(dynamic_cast<const ValueError*>(&e) != nullptr, !wrong_kind);
            EXPECT_EQ(std::string(e.what()),
                      "Setting \"handlers/aoi/spacing_levels\" must be a non-empty list of "
                      "numbers above 0");
        }
    }
    // A failed construction draws nothing.
    EXPECT_TRUE(view_->updates.empty());
}

}  // namespace
}  // namespace vantor::area_of_interest_test
