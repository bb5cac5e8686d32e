// Regions for the hand landmark model, and how regions of one hand are merged.
#include "inference/mediapipe/hand/hand_roi.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/errors.hpp"

namespace vantor::mediapipe::hand_roi_test {
namespace {

constexpr double kPi = std::numbers::pi;

Detection palm(Point2 wrist, Point2 knuckle) {
    Detection d;
    d.score = 0.9;
    d.xmin = 0.45;
    d.ymin = 0.45;
    d.xmax = 0.55;
    d.ymax = 0.55;
    d.keypoints = {wrist, {0, 0}, knuckle, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    return d;
}

TEST(HandRoi, FromAPalmDetection) {
    struct Case {
        const char* label;
        Point2 wrist, knuckle;
        int width, height;
        NormalizedRect expected;
    };
    const std::vector<Case> cases = {
        // Fingers up: half the box height upwards, 2.6 times the box.
        {"up", {0.5, 0.55}, {0.5, 0.45}, 400, 400, {0.5, 0.45, 0.26, 0.26, 0}},
        // Fingers to the right: the shift follows them.
        {"right", {0.45, 0.5}, {0.55, 0.5}, 400, 400, {0.55, 0.5, 0.26, 0.26, kPi / 2}},
        // Fingers down.
        {"down", {0.5, 0.45}, {0.5, 0.55}, 400, 400, {0.5, 0.55, 0.26, 0.26, -kPi}},
        // A wide frame: square in pixels on the longer side (64 px wide, 48 px high).
        {"wide", {0.5, 0.55}, {0.5, 0.45}, 640, 480, {0.5, 0.45, 0.26, 0.26 * 640 / 480, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = hand_rect_from_palm(palm(c.wrist, c.knuckle), c.width, c.height);
        EXPECT_NEAR(r.x_center, c.expected.x_center, 1e-9);
        EXPECT_NEAR(r.y_center, c.expected.y_center, 1e-9);
        EXPECT_NEAR(r.width, c.expected.width, 1e-9);
        EXPECT_NEAR(r.height, c.expected.height, 1e-9);
        EXPECT_NEAR(r.rotation, c.expected.rotation, 1e-9);
    }
    Detection no_keypoints = palm({0, 0}, {0, 0});
    no_keypoints.keypoints.resize(2);
    EXPECT_THROW(hand_rect_from_palm(no_keypoints, 400, 400), IndexError);
}

// An upright hand around (0.5, 0.5) of a square frame: wrist below, knuckles in a row above.
std::vector<Landmark> upright_hand() {
    std::vector<Landmark> h(21, Landmark{0.5, 0.5, 0.0});
    h[0] = {0.5, 0.6, 0};                                                    // wrist
    h[1] = {0.44, 0.57, 0}, h[2] = {0.41, 0.53, 0}, h[3] = {0.39, 0.49, 0};  // thumb
    h[5] = {0.45, 0.46, 0}, h[6] = {0.45, 0.42, 0};
    h[9] = {0.5, 0.45, 0}, h[10] = {0.5, 0.41, 0};
    h[13] = {0.55, 0.46, 0}, h[14] = {0.55, 0.42, 0};
    h[17] = {0.59, 0.48, 0}, h[18] = {0.59, 0.45, 0};
    // Fingertips far away must not matter.
    h[8] = h[12] = h[16] = h[20] = {0.9, 0.05, 0};
    return h;
}

TEST(HandRoi, FromLandmarksTurnsWithTheHand) {
    const auto up = hand_rect_from_landmarks(upright_hand(), 500, 500);
    EXPECT_NEAR(up.rotation, 0.0, 1e-9);
    // Box of the stable joints: x 0.39..0.59, y 0.41..0.6; centre moved a tenth of its height
    // up, then squared on the longer side and doubled.
    EXPECT_NEAR(up.x_center, 0.49, 1e-9);
    EXPECT_NEAR(up.y_center, 0.505 - 0.019, 1e-9);
    EXPECT_NEAR(up.width, 0.4, 1e-9);
    EXPECT_NEAR(up.height, 0.4, 1e-9);

    // The same hand turned a quarter clockwise on screen (fingers to the right).
    auto turned = upright_hand();
    for (auto& p : turned) p = {0.5 - (p.y - 0.5), 0.5 + (p.x - 0.5), p.z};
    const auto right = hand_rect_from_landmarks(turned, 500, 500);
    EXPECT_NEAR(right.rotation, kPi / 2, 1e-9);
    EXPECT_NEAR(right.width, up.width, 1e-9);
    EXPECT_NEAR(right.height, up.height, 1e-9);
    EXPECT_NEAR(right.x_center, 0.5 - (up.y_center - 0.5), 1e-9);
    EXPECT_NEAR(right.y_center, 0.5 + (up.x_center - 0.5), 1e-9);

    EXPECT_THROW(hand_rect_from_landmarks(std::vector<Landmark>(20), 500, 500), ValueError);
}

// The regions follow the models' options, not numbers of their own.
TEST(HandRoi, RegionsFollowTheModelOptions) {
    PalmModelOptions palm_options;
    palm_options.roi_scale = 2.0;
    palm_options.roi_shift_y = 0.0;
    const auto p = hand_rect_from_palm(palm({0.5, 0.55}, {0.5, 0.45}), 400, 400, palm_options);
    EXPECT_NEAR(p.y_center, 0.5, 1e-9);
    EXPECT_NEAR(p.width, 0.2, 1e-9);
    // Another keypoint as the knuckle turns the region.
    palm_options.middle_knuckle_keypoint = 1;
    Detection sideways = palm({0.5, 0.55}, {0.5, 0.45});
    sideways.keypoints[1] = {0.6, 0.55};
    EXPECT_NEAR(hand_rect_from_palm(sideways, 400, 400, palm_options).rotation, kPi / 2, 1e-9);

    HandLandmarkModelOptions landmark_options;
    landmark_options.roi_scale = 1.0;
    landmark_options.roi_shift_y = 0.0;
    const auto l = hand_rect_from_landmarks(upright_hand(), 500, 500, landmark_options);
    EXPECT_NEAR(l.y_center, 0.505, 1e-9);
    EXPECT_NEAR(l.width, 0.2, 1e-9);
}

TEST(HandRoi, OverlappingRegionsMergeIntoTheLaterOne) {
    const NormalizedRect a{0.3, 0.5, 0.2, 0.2, 0};
    const NormalizedRect a_shifted{0.31, 0.5, 0.2, 0.2, 0.3};  // IoU ~0.9 with a
    const NormalizedRect half{0.4, 0.5, 0.2, 0.2, 0};          // IoU 1/3 with a
    const NormalizedRect b{0.7, 0.5, 0.2, 0.2, 0};
    struct Case {
        const char* label;
        std::vector<NormalizedRect> in;
        std::vector<double> expected_x;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"apart", {a, b}, {0.3, 0.7}},
        {"same hand: the later wins, in its place at the end", {a, b, a_shifted}, {0.7, 0.31}},
        {"little overlap stays", {a, half}, {0.3, 0.4}},
        {"a later one removes every earlier match", {a, a_shifted, b, a}, {0.7, 0.3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto merged = merge_overlapping_rects(c.in, 0.5);
        std::vector<double> xs;
        for (const auto& r : merged) xs.push_back(r.x_center);
        EXPECT_EQ(xs, c.expected_x);
    }
}

}  // namespace
}  // namespace vantor::mediapipe::hand_roi_test
