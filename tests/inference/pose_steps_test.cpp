// The pose tracker's own steps on hand-computed cases: the region from two alignment points,
// heatmap refinement (with the reference's edge rules), the smoothing filters, and the pose
// detector's anchors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/errors.hpp"
#include "inference/mediapipe/heatmap_refinement.hpp"
#include "inference/mediapipe/landmark_filters.hpp"
#include "inference/mediapipe/pose_roi.hpp"
#include "inference/mediapipe/pose_tracker.hpp"
#include "inference/mediapipe/ssd_anchors.hpp"

namespace vantor::mediapipe::pose_steps_test {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(PoseRoi, AlignmentPointsGiveCentreSideAndRotation) {
    // 200 × 100 image; centre at (100, 50) px; the size point 30 px away in four directions.
    struct Case {
        Point2 scale_point;
        double rotation;
    };
    const Case cases[] = {
        {{0.5, 0.2}, 0.0},       // above: upright
        {{0.65, 0.5}, kPi / 2},  // right: a quarter turn clockwise on screen
        {{0.35, 0.5}, -kPi / 2},
        {{0.5, 0.8}, -kPi},  // below: wrapped into [-pi, pi)
    };
    for (const auto& c : cases) {
        const auto rect = pose_rect_from_alignment_points({0.5, 0.5}, c.scale_point, 200, 100);
        EXPECT_DOUBLE_EQ(rect.x_center, 0.5);
        EXPECT_DOUBLE_EQ(rect.y_center, 0.5);
        // Side 2 × 30 px, square in pixels.
        EXPECT_NEAR(rect.width, 60.0 / 200, 1e-12);
        EXPECT_NEAR(rect.height, 60.0 / 100, 1e-12);
        EXPECT_NEAR(rect.rotation, c.rotation, 1e-12);

        const auto crop = pose_crop_rect({0.5, 0.5}, c.scale_point, 200, 100);
        EXPECT_NEAR(crop.width, 75.0 / 200, 1e-12);
        EXPECT_NEAR(crop.height, 75.0 / 100, 1e-12);
        EXPECT_NEAR(crop.rotation, c.rotation, 1e-12);
        EXPECT_DOUBLE_EQ(crop.x_center, 0.5);
    }
}

TEST(PoseRoi, DetectionUsesItsFirstTwoKeypointsNotItsBox) {
    Detection d;
    d.xmin = 0.0;
    d.ymin = 0.0;
    d.xmax = 0.1;
    d.ymax = 0.1;  // the face box: not used
    d.keypoints = {{0.25, 0.75}, {0.25, 0.5}, {0.9, 0.9}, {0.1, 0.1}};
    const auto rect = pose_rect_from_detection(d, 400, 400);
    EXPECT_DOUBLE_EQ(rect.x_center, 0.25);
    EXPECT_DOUBLE_EQ(rect.y_center, 0.75);
    EXPECT_NEAR(rect.width, 2 * 100 * 1.25 / 400, 1e-12);
    EXPECT_NEAR(rect.rotation, 0.0, 1e-12);

    d.keypoints.resize(1);
    EXPECT_THROW(pose_rect_from_detection(d, 400, 400), IndexError);
}

// A 64 × 64 heatmap with two channels, every logit −20 (confidence ≈ 2e-9) but the hot cells.
struct Heatmap {
    std::vector<float> logits = std::vector<float>(64 * 64 * 2, -20.0f);
    void set(int col, int row, int channel, float logit) {
        logits[(static_cast<std::size_t>(row) * 64 + col) * 2 + channel] = logit;
    }
};

TEST(HeatmapRefinement, PointMovesToTheWeightedCellCorner) {
    Heatmap map;
    map.set(10, 20, 0, 20.0f);
    map.set(30, 40, 1, 20.0f);
    map.set(32, 40, 1, 20.0f);
    // Landmark 0 in cell (10, 20), landmark 1 in cell (31, 41); each reads its own channel.
    std::vector<double> points = {10.7 / 64, 20.2 / 64, 31.5 / 64, 41.9 / 64};
    refine_landmarks_from_heatmap(points, map.logits, {64, 64, 2});
    // Cells count from their top-left corner: no half-cell offset.
    EXPECT_NEAR(points[0], 10.0 / 64, 1e-6);
    EXPECT_NEAR(points[1], 20.0 / 64, 1e-6);
    EXPECT_NEAR(points[2], 31.0 / 64, 1e-6);
    EXPECT_NEAR(points[3], 40.0 / 64, 1e-6);
}

TEST(HeatmapRefinement, ConfidenceThresholdAndEdges) {
    struct Case {
        const char* what;
        double x;
        double y;
        // Hot cell and its logit.
        int col;
        int row;
        float logit;
        bool moves;
        double x_after;
        double y_after;
    };
    const Case cases[] = {
        {"best cell below the threshold", 10.5 / 64, 10.5 / 64, 12, 10, -0.1f, false, 0, 0},
        {"best cell exactly at the threshold", 10.5 / 64, 10.5 / 64, 12, 10, 0.0f, true, 0, 0},
        {"hot cell outside the window", 10.5 / 64, 10.5 / 64, 14, 10, 20.0f, false, 0, 0},
        {"x just left of the map truncates to column 0", -0.01, 5.5 / 64, 2, 5, 20.0f, true,
         2.0 / 64, 5.0 / 64},
        {"x one cell left of the map is skipped", -0.02, 5.5 / 64, 0, 5, 20.0f, false, 0, 0},
        {"x at the right edge is skipped", 1.0, 5.5 / 64, 63, 5, 20.0f, false, 0, 0},
        {"y above the map is skipped", 5.5 / 64, -0.02, 5, 0, 20.0f, false, 0, 0},
        {"row 64 uses rows 61 to 63", 5.5 / 64, 64.5 / 64, 5, 62, 20.0f, true, 5.0 / 64, 62.0 / 64},
        {"row 66 uses row 63", 5.5 / 64, 66.5 / 64, 5, 63, 20.0f, true, 5.0 / 64, 63.0 / 64},
        {"row 66 does not see row 62", 5.5 / 64, 66.5 / 64, 5, 62, 20.0f, false, 0, 0},
        {"row 67 has an empty window", 5.5 / 64, 67.5 / 64, 5, 63, 20.0f, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Heatmap map;
        map.set(c.col, c.row, 0, c.logit);
        std::vector<double> points = {c.x, c.y};
        refine_landmarks_from_heatmap(points, map.logits, {64, 64, 2});
        if (!c.moves) {
            EXPECT_EQ(points[0], c.x);
            EXPECT_EQ(points[1], c.y);
        } else if (c.logit == 0.0f) {
            // Every confidence near 0 but one at 0.5: that cell wins almost alone.
            EXPECT_NEAR(points[0], 12.0 / 64, 1e-6);
            EXPECT_NEAR(points[1], 10.0 / 64, 1e-6);
        } else {
            EXPECT_NEAR(points[0], c.x_after, 1e-6);
            EXPECT_NEAR(points[1], c.y_after, 1e-6);
        }
    }
}

TEST(HeatmapRefinement, RefusesAHeatmapThatDoesNotFit) {
    std::vector<double> points(6, 0.5);  // three landmarks
    const std::vector<float> logits(64 * 64 * 2, 0.0f);
    EXPECT_THROW(refine_landmarks_from_heatmap(points, logits, {64, 64, 2}), ValueError);
    std::vector<double> two(4, 0.5);
    EXPECT_THROW(
        refine_landmarks_from_heatmap(two, std::span<const float>(logits).first(100), {64, 64, 2}),
        ValueError);
}

TEST(LandmarkFilters, LowPassPassesTheFirstSampleThenBlends) {
    LowPassFilter f(0.1);
    EXPECT_FALSE(f.has_last_raw_value());
    EXPECT_DOUBLE_EQ(f.apply(0.0), 0.0);
    EXPECT_DOUBLE_EQ(f.apply(10.0), 1.0);
    EXPECT_DOUBLE_EQ(f.apply(10.0), 1.9);
    EXPECT_DOUBLE_EQ(f.last_raw_value(), 10.0);
    f.reset();
    EXPECT_DOUBLE_EQ(f.apply(7.0), 7.0);
}

TEST(LandmarkFilters, OneEuroFollowsItsFormula) {
    // Plain low-pass at 1 Hz cutoff when beta is 0; 1/30 s steps give a rate of 30.0003 Hz.
    OneEuroFilter f({30.0, 1.0, 0.0, 1.0});
    EXPECT_DOUBLE_EQ(f.apply(33'333'000, 1.0, 0.0), 0.0);
    EXPECT_NEAR(f.apply(66'666'000, 1.0, 10.0), 1.7316928772, 1e-9);
    // A sample not later than the last passes unchanged and leaves the state alone.
    EXPECT_DOUBLE_EQ(f.apply(66'666'000, 1.0, 99.0), 99.0);
    EXPECT_DOUBLE_EQ(f.apply(10, 1.0, -5.0), -5.0);
    f.reset();
    EXPECT_DOUBLE_EQ(f.apply(99'999'000, 1.0, 4.0), 4.0);
}

TEST(LandmarkFilters, SpeedsAreRelativeToTheObjectsSize) {
    // The body points' filter: min cutoff 0.05, beta 80. A 100 × 100 image; x moves 50 -> 60 px.
    const LandmarkSmoothingOptions options{{30.0, 0.05, 80.0, 1.0}, false, 1e-6};
    struct Case {
        double object_scale;
        double x_after;
    };
    // Computed by hand from the one-euro formula: a larger object makes the same move slower,
    // so it is smoothed more.
    const Case cases[] = {{100.0, 0.589706544}, {200.0, 0.581352645}, {1e-7, 0.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object_scale);
        LandmarksSmoother smoother(options);
        std::vector<Landmark> points = {{0.5, 0.5, 0.0}};
        smoother.apply(points, 33'333'000, 100, 100, c.object_scale);
        EXPECT_DOUBLE_EQ(points[0].x, 0.5);  // first sample passes
        points = {{0.6, 0.5, 0.0}};
        smoother.apply(points, 66'666'000, 100, 100, c.object_scale);
        EXPECT_NEAR(points[0].x, c.x_after, 1e-8);
        EXPECT_DOUBLE_EQ(points[0].y, 0.5);
    }
}

TEST(LandmarkFilters, ResetStartsAfreshAndVisibilityBlends) {
    LandmarksSmoother smoother({{30.0, 0.05, 80.0, 1.0}, false, 1e-6});
    std::vector<Landmark> points = {{0.5, 0.5, 0.0}};
    smoother.apply(points, 33'333'000, 100, 100, 100.0);
    smoother.reset();
    points = {{0.9, 0.1, 0.2}};
    smoother.apply(points, 66'666'000, 100, 100, 100.0);
    EXPECT_DOUBLE_EQ(points[0].x, 0.9);
    EXPECT_DOUBLE_EQ(points[0].y, 0.1);
    EXPECT_DOUBLE_EQ(points[0].z, 0.2);

    VisibilitySmoother visibility(0.1);
    std::vector<double> v = {1.0, 0.0};
    visibility.apply(v);
    EXPECT_EQ(v, (std::vector<double>{1.0, 0.0}));
    v = {0.0, 1.0};
    visibility.apply(v);
    EXPECT_NEAR(v[0], 0.9, 1e-12);
    EXPECT_NEAR(v[1], 0.1, 1e-12);
}

TEST(PoseDetectorOptions, AnchorsOfThePoseDetector) {
    const auto options = pose_detector_options(0.6, 1);
    EXPECT_EQ(options.num_keypoints, 4);
    EXPECT_DOUBLE_EQ(options.min_score, 0.6);
    EXPECT_EQ(options.range_min, -1.0f);
    const auto anchors = generate_ssd_anchors(options.anchors);
    ASSERT_EQ(anchors.size(), 2254u);
    // 28 × 28 × 2 at stride 8, 14 × 14 × 2 at stride 16, 7 × 7 × 6 at stride 32.
    EXPECT_NEAR(anchors[0].x_center, 1.0 / 56, 1e-12);
    EXPECT_NEAR(anchors[1].y_center, 1.0 / 56, 1e-12);
    EXPECT_NEAR(anchors[2].x_center, 3.0 / 56, 1e-12);
    EXPECT_NEAR(anchors[1568].x_center, 1.0 / 28, 1e-12);
    EXPECT_NEAR(anchors[1568 + 392].x_center, 1.0 / 14, 1e-12);
    EXPECT_NEAR(anchors[1568 + 392 + 5].x_center, 1.0 / 14, 1e-12);
    EXPECT_NEAR(anchors[1568 + 392 + 6].x_center, 3.0 / 14, 1e-12);
}

}  // namespace
}  // namespace vantor::mediapipe::pose_steps_test
