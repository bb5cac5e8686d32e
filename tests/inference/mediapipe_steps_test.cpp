// The detector and landmark pipeline steps, each against hand-computed values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "inference/mediapipe/detection_decoding.hpp"
#include "inference/mediapipe/hand/hand_landmark_model.hpp"
#include "inference/mediapipe/image_crop.hpp"
#include "inference/mediapipe/landmark_projection.hpp"
#include "inference/mediapipe/letterbox.hpp"
#include "inference/mediapipe/non_max_suppression.hpp"
#include "inference/mediapipe/normalized_rect.hpp"
#include "inference/mediapipe/pose_landmark_model.hpp"
#include "inference/mediapipe/region_model.hpp"
#include "inference/mediapipe/ssd_anchors.hpp"
#include "inference/model_files.hpp"
#include "inference/tiny_model.hpp"

namespace vantor::mediapipe::mediapipe_steps_test {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(SsdAnchors, PalmAndPoseLayouts) {
    const auto palm = generate_ssd_anchors({192, 192, {8, 16, 16, 16}});
    // Strides 8 then three of 16: 24 × 24 cells with 2 anchors (1152), then the 16-stride layers
    // merged into 12 × 12 cells with 6 each (864), 2016 in all.
    ASSERT_EQ(palm.size(), 2016u);
    // 24×24 cells with 2 anchors each, then 12×12 cells with 6 each.
    EXPECT_DOUBLE_EQ(palm[0].x_center, 0.5 / 24);
    EXPECT_DOUBLE_EQ(palm[1].x_center, 0.5 / 24);
    EXPECT_DOUBLE_EQ(palm[2].x_center, 1.5 / 24);
    // Index 48 is the first anchor of the second row: 24 cells × 2 anchors.
    EXPECT_DOUBLE_EQ(palm[48].y_center, 1.5 / 24);
    // Index 1152 begins the 12 × 12 layer; all six anchors of its first cell sit at the same
    // centre.
    for (int k = 1152; k < 1158; ++k) {
        EXPECT_DOUBLE_EQ(palm[k].x_center, 0.5 / 12) << k;
        EXPECT_DOUBLE_EQ(palm[k].y_center, 0.5 / 12) << k;
    }
    EXPECT_DOUBLE_EQ(palm[1158].x_center, 1.5 / 12);
    EXPECT_DOUBLE_EQ(palm.back().x_center, 11.5 / 12);
    EXPECT_DOUBLE_EQ(palm.back().y_center, 11.5 / 12);
    EXPECT_DOUBLE_EQ(palm.back().width, 1.0);
    EXPECT_DOUBLE_EQ(palm.back().height, 1.0);

    // 28 × 28 × 2 = 1568 for stride 8, 14 × 14 × 2 = 392 for 16, and the three 32 strides merged
    // as 7 × 7 × 6 = 294, totalling 2254.
    EXPECT_EQ(generate_ssd_anchors({224, 224, {8, 16, 32, 32, 32}}).size(), 2254u);
}

TEST(SsdAnchors, PartialCellsAndOptions) {
    // 5×3 input with stride 2: ceil gives 3 columns and 2 rows.
    SsdAnchorOptions options{5, 3, {2}};
    // With this set to zero each of the 6 cells gets one anchor, so the count is 3 × 2 = 6.
    options.interpolated_scale_aspect_ratio = 0.0;
    const auto anchors = generate_ssd_anchors(options);
    ASSERT_EQ(anchors.size(), 6u);
    // Anchor 2 is the third column of row 0: (2 + 0.5) / 3.
    EXPECT_DOUBLE_EQ(anchors[2].x_center, 2.5 / 3);
    // Anchor 3 is the first column of row 1: (1 + 0.5) / 2.
    EXPECT_DOUBLE_EQ(anchors[3].y_center, 1.5 / 2);
    // A zero input size is refused, as is a zero stride below.
    EXPECT_THROW(generate_ssd_anchors({0, 3, {2}}), ValueError);
    EXPECT_THROW(generate_ssd_anchors({5, 3, {0}}), ValueError);
}

TEST(DetectionDecoding, BoxesKeypointsAndScores) {
    const std::vector<Anchor> anchors = {
        {0.5, 0.5, 1, 1}, {0.2, 0.2, 1, 1}, {0.5, 0.5, 1, 1}, {0.5, 0.5, 1, 1}};
    const std::vector<float> boxes = {
        1, -2, 4,  2, 3, 0,  // kept at score exactly 0.5
        0, 0,  1,  1, 0, 0,  // score too low
        0, 0,  -1, 1, 0, 0,  // negative width
        0, 0,  1,  1, 0, 0,  // huge logit, clamped
    };
    const std::vector<float> scores = {0.0f, -1.0f, 5.0f, 1e9f};
    // Box 0 with scale 10: centre (0.5 + 0.1, 0.5 - 0.2) = (0.6, 0.3), size 0.4 × 0.2, so 0.4..0.8
    // by 0.2..0.4; its logit 0 gives sigmoid 0.5, kept at the threshold. Box 1 scores about 0.27,
    // box 2's width is negative, so two remain.
    const auto out = decode_detections(boxes, scores, anchors, {10.0, 1, 0.5});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[0].score, 0.5);
    EXPECT_NEAR(out[0].xmin, 0.4, 1e-12);
    EXPECT_NEAR(out[0].ymin, 0.2, 1e-12);
    EXPECT_NEAR(out[0].xmax, 0.8, 1e-12);
    EXPECT_NEAR(out[0].ymax, 0.4, 1e-12);
    ASSERT_EQ(out[0].keypoints.size(), 1u);
    // Keypoint offsets (3, 0) / 10 added to the anchor centre (0.5, 0.5).
    EXPECT_NEAR(out[0].keypoints[0].x, 0.8, 1e-12);
    EXPECT_NEAR(out[0].keypoints[0].y, 0.5, 1e-12);
    // A logit of 1e9 is clamped to 100 before the sigmoid.
    EXPECT_NEAR(out[1].score, 1.0 / (1.0 + std::exp(-100.0)), 1e-15);

    // 12 values hold only two boxes of 6 for four anchors.
    EXPECT_THROW(decode_detections(std::span(boxes).first(12), scores, anchors, {10.0, 1, 0.5}),
                 ValueError);
}

Detection box(double score, double xmin, double ymin, double xmax, double ymax, Point2 kp) {
    return {score, xmin, ymin, xmax, ymax, {kp}};
}

TEST(NonMaxSuppression, MergesOverlapsWeightedByScore) {
    // B overlaps A with IoU 0.9/1.1; C is apart; D overlaps A by exactly 0.3 (not merged).
    const auto out = weighted_non_max_suppression(
        {box(0.6, 0.1, 0, 1.1, 1, {1, 1}), box(0.5, 2, 2, 3, 3, {2, 2}),
         box(0.9, 0, 0, 1, 1, {0, 0}), box(0.4, 0.0, 0.0, 0.3, 1.0, {5, 5})},
        0.3);
    ASSERT_EQ(out.size(), 3u);
    // A (0.9) is kept first; B's IoU with it is 0.9 / 1.1, above 0.3, so B merges in while A's
    // score stays.
    EXPECT_DOUBLE_EQ(out[0].score, 0.9);
    // Score-weighted: xmin (0.9 · 0 + 0.6 · 0.1) / 1.5 and xmax (0.9 · 1 + 0.6 · 1.1) / 1.5.
    EXPECT_NEAR(out[0].xmin, 0.06 / 1.5, 1e-12);
    EXPECT_NEAR(out[0].xmax, 1.56 / 1.5, 1e-12);
    EXPECT_NEAR(out[0].ymax, 1.0, 1e-12);
    // Keypoint (0.9 · 0 + 0.6 · 1) / 1.5 = 0.4 on each axis.
    EXPECT_NEAR(out[0].keypoints[0].x, 0.4, 1e-12);
    EXPECT_NEAR(out[0].keypoints[0].y, 0.4, 1e-12);
    // Results come out by descending score: C at 0.5, then D, whose IoU of exactly 0.3 with A is
    // not above the threshold.
    EXPECT_DOUBLE_EQ(out[1].score, 0.5);
    EXPECT_DOUBLE_EQ(out[1].xmin, 2.0);
    EXPECT_DOUBLE_EQ(out[2].score, 0.4);
    EXPECT_DOUBLE_EQ(out[2].keypoints[0].x, 5.0);
}

TEST(NonMaxSuppression, BoxesWithoutAreaEachStayOnce) {
    // Such a box does not overlap even itself; it must still be taken, not looped over.
    const auto out = weighted_non_max_suppression(
        {box(0.7, 0.5, 0.5, 0.5, 0.5, {0, 0}), box(0.8, 0.5, 0.5, 0.5, 0.5, {1, 1})}, 0.3);
    // Both zero-area boxes survive, highest score first.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[0].score, 0.8);
    EXPECT_DOUBLE_EQ(out[1].score, 0.7);
    EXPECT_DOUBLE_EQ(box_iou(out[0], out[1]), 0.0);
}

TEST(NormalizedRect, RotationFromKeypoints) {
    // Angles map into [-π, π): 1.5π - 2π = -0.5π, and π itself maps to -π.
    EXPECT_DOUBLE_EQ(normalize_radians(1.5 * kPi), -0.5 * kPi);
    EXPECT_DOUBLE_EQ(normalize_radians(kPi), -kPi);
    EXPECT_DOUBLE_EQ(normalize_radians(-kPi), -kPi);
    EXPECT_DOUBLE_EQ(normalize_radians(0.25), 0.25);

    struct Case {
        Point2 end;
        double expected;
    };
    // From (0.5, 0.6) on a 100×100 image, target 90°.
    for (const auto& c : std::vector<Case>{{{0.5, 0.4}, 0.0},
                                           {{0.7, 0.6}, kPi / 2},
                                           {{0.3, 0.6}, -kPi / 2},
                                           {{0.5, 0.8}, -kPi}}) {
        // Each expectation equals the target minus atan2 of the upward and rightward pixel
        // offsets: up gives π/2 - π/2 = 0, right gives π/2 - 0, left gives π/2 - π, and down gives
        // π, normalised to -π.
        EXPECT_NEAR(rotation_between({0.5, 0.6}, c.end, kPi / 2, 100, 100), c.expected, 1e-12);
    }
    // Measured in pixels: on a 200×100 image (0.25, -0.5) is 50 px right, 50 px up.
    EXPECT_NEAR(rotation_between({0, 0}, {0.25, -0.5}, kPi / 2, 200, 100), kPi / 4, 1e-12);

    const Detection palm{0.9, 0.2, 0.3, 0.6, 0.5, {{0.4, 0.5}, {0, 0}, {0.4, 0.3}}};
    // The rect is the box's centre and size, 0.4 × 0.2 around (0.4, 0.4); keypoint 2 lies straight
    // above keypoint 0, matching the 90° target, so the rotation is 0.
    const auto rect = rect_from_detection(palm, 0, 2, kPi / 2, 100, 100);
    EXPECT_NEAR(rect.x_center, 0.4, 1e-12);
    EXPECT_NEAR(rect.y_center, 0.4, 1e-12);
    EXPECT_NEAR(rect.width, 0.4, 1e-12);
    EXPECT_NEAR(rect.height, 0.2, 1e-12);
    EXPECT_NEAR(rect.rotation, 0.0, 1e-12);
    // Index 3 is past the detection's three keypoints.
    EXPECT_THROW(rect_from_detection(palm, 0, 3, kPi / 2, 100, 100), IndexError);
}

TEST(NormalizedRect, ShiftSquareAndScale) {
    const RectTransformation palm_to_hand{2.6, 2.6, 0.0, -0.5, true};
    // The shift of -0.5 times height 0.1 moves the centre up 0.05; squaring takes the longer side
    // 0.2, and 2.6 × 0.2 = 0.52.
    auto r = transform_rect({0.5, 0.5, 0.2, 0.1, 0.0}, palm_to_hand, 100, 100);
    EXPECT_NEAR(r.x_center, 0.5, 1e-12);
    EXPECT_NEAR(r.y_center, 0.45, 1e-12);
    EXPECT_NEAR(r.width, 0.52, 1e-12);
    EXPECT_NEAR(r.height, 0.52, 1e-12);
    // A quarter turn clockwise points the rect's y axis to image-left, so moving half its
    // height towards its top moves it right.
    r = transform_rect({0.5, 0.5, 0.2, 0.1, kPi / 2}, palm_to_hand, 100, 100);
    EXPECT_NEAR(r.x_center, 0.55, 1e-12);
    EXPECT_NEAR(r.y_center, 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(r.rotation, kPi / 2);
    // Square in pixels on a 200×100 image: 20 px × 40 px becomes 40 px × 40 px.
    r = transform_rect({0.5, 0.5, 0.1, 0.4, 0.0}, {1, 1, 0, 0, true}, 200, 100);
    EXPECT_NEAR(r.width, 0.2, 1e-12);
    EXPECT_NEAR(r.height, 0.4, 1e-12);

    // Overlap 0.1 × 0.2 = 0.02 over union 0.06 gives 1/3, the axis-aligned value, although the
    // second rect has rotation 1.0.
    EXPECT_NEAR(rect_iou({0.5, 0.5, 0.2, 0.2, 0.0}, {0.6, 0.5, 0.2, 0.2, 1.0}), 1.0 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(rect_iou({0.2, 0.2, 0.1, 0.1, 0.0}, {0.8, 0.8, 0.1, 0.1, 0.0}), 0.0);
}

TEST(Letterbox, RemovedFromBoxesAndKeypoints) {
    const Detection d{0.8, 0.25, 0.1, 0.75, 0.5, {{0.5, 0.3}}};
    // Bars of 0.25 on the left and right: x maps to (x - 0.25) / 0.5, so 0.25, 0.75 and 0.5 become
    // 0, 1 and 0.5; y is untouched.
    const auto out = remove_letterbox(d, {0.25, 0.0, 0.25, 0.0});
    EXPECT_DOUBLE_EQ(out.xmin, 0.0);
    EXPECT_DOUBLE_EQ(out.xmax, 1.0);
    EXPECT_DOUBLE_EQ(out.ymin, 0.1);
    EXPECT_DOUBLE_EQ(out.keypoints[0].x, 0.5);
    EXPECT_DOUBLE_EQ(out.score, 0.8);
}

// Value 10 · column + 50 · row; the largest used, 220 at row 3, column 7 of a 4 × 8 image, still
// fits a byte.
cv::Mat ramp(int rows, int cols) {
    cv::Mat image(rows, cols, CV_8UC1);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) image.at<unsigned char>(r, c) = 10 * c + 50 * r;
    }
    return image;
}

TEST(ImageCrop, WholeImageIsCopiedAndScaled) {
    const cv::Mat image = ramp(4, 4);
    // The range 0..255 keeps values at their pixel levels, so a same-size unrotated crop
    // reproduces the image.
    const auto raw = crop_to_tensor(image, whole_image_rect(), {4, 4, true, false, 0, 255});
    ASSERT_EQ(raw.values.size(), 16u);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(raw.values[i * 4 + j], image.at<unsigned char>(i, j), 1e-3);
        }
    }
    const auto unit = crop_to_tensor(image, whole_image_rect(), {4, 4, true, false, -1, 1});
    EXPECT_NEAR(unit.values[0], -1.0, 1e-6);
    // A range of -1..1 maps level v to v / 127.5 - 1; pixel (3, 3) is 180.
    EXPECT_NEAR(unit.values[15], 180 / 127.5 - 1, 1e-6);
}

TEST(ImageCrop, RotationAndBorders) {
    const cv::Mat image = ramp(4, 4);
    // A quarter turn: tensor (row i, column j) samples image column 4 - i, row j.
    const NormalizedRect turned{0.5, 0.5, 1.0, 1.0, kPi / 2};
    const auto replicate = crop_to_tensor(image, turned, {4, 4, true, false, 0, 255});
    const auto zero = crop_to_tensor(image, turned, {4, 4, true, true, 0, 255});
    for (int j = 0; j < 4; ++j) {
        // Tensor rows 1 and 2 read image columns 3 and 2, in image-row order along j.
        EXPECT_NEAR(replicate.values[1 * 4 + j], image.at<unsigned char>(j, 3), 1.0) << j;
        EXPECT_NEAR(replicate.values[2 * 4 + j], image.at<unsigned char>(j, 2), 1.0) << j;
        // Column 4 lies outside the image.
        EXPECT_NEAR(replicate.values[j], image.at<unsigned char>(j, 3), 1.0) << j;
        // With a zero border the same out-of-image samples give 0 instead of the edge column.
        EXPECT_NEAR(zero.values[j], 0.0, 1.0) << j;
    }
}

TEST(ImageCrop, KeepsAspectWithCentredBars) {
    const cv::Mat image = ramp(4, 8);
    // The 4 × 8 image shrinks by 2 to fill 4 × 2 tensor pixels, leaving one bar row above and one
    // below, 0.25 of the height each.
    const auto out = crop_to_tensor(image, whole_image_rect(), {4, 4, true, true, 0, 255});
    EXPECT_DOUBLE_EQ(out.padding.top, 0.25);
    EXPECT_DOUBLE_EQ(out.padding.bottom, 0.25);
    EXPECT_DOUBLE_EQ(out.padding.left, 0.0);
    // Two image pixels per tensor pixel; the image starts at tensor row 1.
    for (int j = 0; j < 4; ++j) {
        // Tensor row 0 is a bar and holds 0.
        EXPECT_NEAR(out.values[j], 0.0, 1e-3) << j;
        EXPECT_NEAR(out.values[4 + j], image.at<unsigned char>(0, 2 * j), 1e-3) << j;
        EXPECT_NEAR(out.values[8 + j], image.at<unsigned char>(2, 2 * j), 1e-3) << j;
    }
    // Without keeping the aspect there are no bars; vertically one tensor row per image row, so
    // tensor row 1 reads image row 1.
    const auto stretched = crop_to_tensor(image, whole_image_rect(), {4, 4, false, true, 0, 255});
    EXPECT_DOUBLE_EQ(stretched.padding.top, 0.0);
    EXPECT_NEAR(stretched.values[0], 0.0, 1e-3);
    EXPECT_NEAR(stretched.values[4], image.at<unsigned char>(1, 0), 1e-3);
}

TEST(ImageCrop, SamplesAtPixelCentresOnRequest) {
    const cv::Mat image = ramp(4, 4);
    CropOptions options{2, 2, true, false, 0, 255};
    const auto corners = crop_to_tensor(image, whole_image_rect(), options);
    options.sampling = CropSampling::pixel_centres;
    const auto centres = crop_to_tensor(image, whole_image_rect(), options);
    // Corner sampling hits image pixels (0, 0) and (2, 2); centre sampling falls between four
    // pixels and averages them.
    const auto mean4 = [&](int r, int c) {
        return (image.at<unsigned char>(r, c) + image.at<unsigned char>(r, c + 1) +
                image.at<unsigned char>(r + 1, c) + image.at<unsigned char>(r + 1, c + 1)) /
               4.0;
    };
    EXPECT_NEAR(corners.values[0], image.at<unsigned char>(0, 0), 1e-3);
    EXPECT_NEAR(corners.values[3], image.at<unsigned char>(2, 2), 1e-3);
    EXPECT_NEAR(centres.values[0], mean4(0, 0), 0.5);
    EXPECT_NEAR(centres.values[3], mean4(2, 2), 0.5);
    // A quarter turn moves the centres with the region.
    const auto turned = crop_to_tensor(image, {0.5, 0.5, 1.0, 1.0, kPi / 2}, options);
    EXPECT_NEAR(turned.values[0], mean4(0, 2), 0.5);
    EXPECT_NEAR(turned.values[1], mean4(2, 2), 0.5);
}

// Texel centres: pixel centres sampled exactly (no rounding to whole levels), the edge pixel
// beyond the edge, and with a zero border zero only outside the image's own extent.
TEST(ImageCrop, FetchesTexelsLikeATexture) {
    const cv::Mat image = ramp(4, 4);
    const auto value = [&](int r, int c) { return double(image.at<unsigned char>(r, c)); };
    // 8 × 8 from a 4 × 4 image gives two tensor pixels per image pixel.
    CropOptions options{8, 8, true, false, 0, 255};
    options.sampling = CropSampling::texel_centres;
    // Two tensor pixels per image pixel: tensor centre j lies at image x = (j + 0.5)/2 - 0.5.
    const auto fine = crop_to_tensor(image, whole_image_rect(), options);
    // Tensor centre 0 maps to image x = -0.25, clamped to pixel 0.
    EXPECT_DOUBLE_EQ(fine.values[0], value(0, 0)) << "clamped at the edge";
    EXPECT_DOUBLE_EQ(fine.values[1], value(0, 0) + 0.25 * (value(0, 1) - value(0, 0)))
        << "a quarter of the way: not rounded";
    // Tensor (1, 1) lies at image (0.25, 0.25): bilinear weights 0.75 and 0.25 on each axis.
    EXPECT_DOUBLE_EQ(fine.values[8 + 1], 0.75 * 0.75 * value(0, 0) + 0.75 * 0.25 * value(0, 1) +
                                             0.25 * 0.75 * value(1, 0) + 0.25 * 0.25 * value(1, 1));
    // Index 63 maps to (3.75, 3.75), clamped to pixel (3, 3).
    EXPECT_DOUBLE_EQ(fine.values[63], value(3, 3));
    // Image x = 3.25 lies inside the image's extent: the edge pixel, not a blend with the
    // border.
    options.zero_border = true;
    EXPECT_DOUBLE_EQ(crop_to_tensor(image, whole_image_rect(), options).values[7], value(0, 3));

    // Twice the image's size, centred: tensor pixel j samples image x = j - 2, so the image
    // covers tensor pixels 2..5 of each row and column.
    options.range_min = -1.0f;
    options.range_max = 1.0f;
    const double scale = 2.0 / 255.0;
    const NormalizedRect twice{0.5, 0.5, 2.0, 2.0, 0.0};
    const auto wide = crop_to_tensor(image, twice, options);
    for (int j : {0, 1, 6, 7}) {
        // Columns and rows 0, 1, 6 and 7 fall outside the image and hold the border value.
        EXPECT_EQ(wide.values[3 * 8 + j], -1.0f) << j;
        EXPECT_EQ(wide.values[j * 8 + 3], -1.0f) << j;
    }
    // Tensor (2, 2) samples image (0, 0), and tensor row 4, column 5 samples image row 2, column
    // 3.
    EXPECT_NEAR(wide.values[2 * 8 + 2], value(0, 0) * scale - 1.0, 1e-6);
    EXPECT_NEAR(wide.values[4 * 8 + 5], value(2, 3) * scale - 1.0, 1e-6);
    options.zero_border = false;
    const auto replicated = crop_to_tensor(image, twice, options);
    // Replicating the edge instead fills the corners with the nearest corner pixels.
    EXPECT_NEAR(replicated.values[0], value(0, 0) * scale - 1.0, 1e-6);
    EXPECT_NEAR(replicated.values[63], value(3, 3) * scale - 1.0, 1e-6);

    // A quarter turn as with the other samplings: tensor (row i, column j) samples image column
    // 3 - i, row j.
    options = {4, 4, true, false, 0, 255};
    options.sampling = CropSampling::texel_centres;
    const auto turned = crop_to_tensor(image, {0.5, 0.5, 1.0, 1.0, kPi / 2}, options);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(turned.values[i * 4 + j], value(j, 3 - i), 1e-9) << i << ", " << j;
        }
    }
}

TEST(ImageCrop, RefusesEmptyInput) {
    // An empty image, a zero-size region, a NaN centre and an infinite rotation are each refused.
    EXPECT_THROW(crop_to_tensor(cv::Mat(), whole_image_rect(), {4, 4}), ValueError);
    EXPECT_THROW(crop_to_tensor(ramp(4, 4), {0.5, 0.5, 0.0, 0.0, 0.0}, {4, 4}), ValueError);
    EXPECT_THROW(crop_to_tensor(ramp(4, 4), {0.5, NAN, 1.0, 1.0, 0.0}, {4, 4}), ValueError);
    EXPECT_THROW(crop_to_tensor(ramp(4, 4), {0.5, 0.5, 1.0, 1.0, INFINITY}, {4, 4}), ValueError);
}

// All tensors share the name "t"; only their shapes matter to the checks.
std::vector<inference::TensorInfo> tensors(const std::vector<std::vector<int>>& shapes) {
    std::vector<inference::TensorInfo> out;
    for (const auto& shape : shapes) out.push_back({"t", shape});
    return out;
}

// What a refusal says after "<refusal>: ".
std::string refusal_reason(const std::function<void()>& check) {
    try {
        check();
    } catch (const ValueError& e) {
        const std::string message = e.what();
        // The message must begin with the refusal prefix; the part after the first ": " is the
        // reason returned.
        EXPECT_EQ(message.rfind("Model m is not a test model: ", 0), 0u) << message;
        return message.substr(message.find(": ") + 2);
    }
    // Returned when the check throws nothing.
    return "accepted";
}

TEST(RegionModel, InputCheckNamesTheDimensionThatDoesNotFit) {
    const std::string refusal = "Model m is not a test model";
    // The side is the height of a [batch, side, side, 3] input.
    EXPECT_EQ(square_rgb_input_side(tensors({{1, 256, 256, 3}}), refusal), 256);
    // A batch of 2 is accepted.
    EXPECT_EQ(square_rgb_input_side(tensors({{2, 8, 8, 3}}), refusal), 8);
    const struct {
        std::vector<std::vector<int>> inputs;
        const char* reason;
    } cases[] = {
        {{}, "it has 0 inputs, needs 1"},
        {{{1, 256, 256, 3}, {1, 256, 256, 3}}, "it has 2 inputs, needs 1"},
        {{{256, 256, 3}}, "its input has 3 dimensions, needs 4 (batch, height, width, channels)"},
        {{{1, 0, 0, 3}}, "its input height 0 is not above 0"},
        {{{1, 256, 224, 3}}, "its input width 224 differs from its height 256"},
        {{{1, 256, 256, 4}}, "its input channels 4 are not 3 (RGB)"},
        {{{1, 256, 256, 1}}, "its input channels 1 are not 3 (RGB)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal_reason([&] { square_rgb_input_side(tensors(c.inputs), refusal); }),
                  c.reason);
    }
}

TEST(RegionModel, OutputCheckNamesTheOutputThatDoesNotFit) {
    const std::string refusal = "Model m is not a test model";
    // kAnySize lets the third output have any number of values.
    const std::vector<std::size_t> sizes = {6, 1, kAnySize};
    // Value counts are products of the dimensions: 6, 1, and 16 for the third.
    check_output_sizes(tensors({{1, 6}, {1, 1}, {1, 4, 4, 1}}), sizes, refusal);
    EXPECT_EQ(refusal_reason([&] {
                  check_output_sizes(tensors({{1, 6}, {1, 1}}), sizes, refusal);
              }),
              "it has 2 outputs, needs 3");
    // Output 1 of shape [2, 1] has 2 values where 1 is needed.
    EXPECT_EQ(refusal_reason([&] {
                  check_output_sizes(tensors({{1, 6}, {2, 1}, {1}}), sizes, refusal);
              }),
              "its output 1 has 2 values, needs 1");
}

// Each landmark model refuses a network of another shape, saying which file and why.
TEST(RegionModel, LandmarkModelsSayWhyTheyRefuseAModel) {
    // The process id keeps concurrent test processes from writing the same file.
    const auto tiny = std::filesystem::temp_directory_path() /
                      ("vantor-region-" + std::to_string(::getpid()) + ".tflite");
    {
        const auto bytes = inference::testing::tiny_model_bytes();
        std::ofstream(tiny, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    const auto message = [](const std::function<void()>& make) -> std::string {
        try {
            make();
        } catch (const ValueError& e) {
            return e.what();
        }
        return "accepted";
    };
    // Its input is 1 × 2 × 2 × 1: square, one channel.
    EXPECT_EQ(message([&] { HandLandmarkModel(tiny, {}); }),
              "Model " + tiny.string() +
                  " is not a hand landmark model: its input channels 1 are not 3 (RGB)");
    EXPECT_EQ(message([&] { PoseLandmarkModel{tiny}; }),
              "Model " + tiny.string() +
                  " is not a pose landmark model: its input channels 1 are not 3 (RGB)");
    std::filesystem::remove(tiny);

    const auto hand = vantor::testing::mediapipe_model("hand_landmark_full");
    const auto pose = vantor::testing::mediapipe_model("pose_landmark_full");
    VANTOR_REQUIRE_FIXTURE(hand);
    VANTOR_REQUIRE_FIXTURE(pose);
    // The hand model's 4 outputs are one short of the pose model's 5, and the reverse below.
    EXPECT_EQ(
        message([&] { PoseLandmarkModel{hand}; }),
        "Model " + hand.string() + " is not a pose landmark model: it has 4 outputs, needs 5");
    EXPECT_EQ(
        message([&] { HandLandmarkModel(pose, {}); }),
        "Model " + pose.string() + " is not a hand landmark model: it has 5 outputs, needs 4");
    PoseLandmarkModelOptions options;
    options.values_per_landmark = 4;
    // This option check reports without the model prefix.
    EXPECT_EQ(message([&] { PoseLandmarkModel(pose, options); }),
              "values_per_landmark must be at least 5");
}

TEST(LandmarkProjection, IntoTheRotatedRegion) {
    const std::vector<float> raw = {5, 5, 2, 9, 9, 10, 0, 0, 9, 9};
    const LandmarkDecodingOptions options{2, 5, 10.0, 0.4};
    // Options give 2 landmarks of 5 values with an input size of 10; landmark 0 at (5, 5) is the
    // crop's centre, which maps to the rect's centre.
    auto out = project_landmarks(raw, options, {}, {0.5, 0.5, 0.4, 0.2, 0.0});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].x, 0.5, 1e-12);
    EXPECT_NEAR(out[0].y, 0.5, 1e-12);
    EXPECT_NEAR(out[0].z, 2.0 / 10 / 0.4 * 0.4, 1e-12);
    // Landmark 1 at (10, 0) is (1.0, 0.0) of the crop: x = 0.5 + 0.5 · 0.4 = 0.7, y = 0.5 - 0.5 ·
    // 0.2 = 0.4.
    EXPECT_NEAR(out[1].x, 0.7, 1e-12);
    EXPECT_NEAR(out[1].y, 0.4, 1e-12);
    // Turned a quarter, the offset (0.5, -0.5) becomes (0.5, 0.5), scaled by width 0.4 and height
    // 0.2 to (0.2, 0.1), giving (0.7, 0.6).
    out = project_landmarks(raw, options, {}, {0.5, 0.5, 0.4, 0.2, kPi / 2});
    EXPECT_NEAR(out[1].x, 0.7, 1e-12);
    EXPECT_NEAR(out[1].y, 0.6, 1e-12);
    // Bars are removed before projecting: input x 1.0 is x 1.5 of the crop without its bars.
    out = project_landmarks(raw, options, {0.25, 0, 0.25, 0}, {0.5, 0.5, 0.4, 0.2, 0.0});
    EXPECT_NEAR(out[1].x, 0.5 + (1.5 - 0.5) * 0.4, 1e-12);
    // 9 values cannot hold 2 landmarks of 5.
    EXPECT_THROW(project_landmarks(std::span(raw).first(9), options, {}, {}), ValueError);
}

TEST(LandmarkProjection, InvertsTheCrop) {
    // A rect square in pixels on a 200×100 image, at an angle.
    const int width = 200, height = 100, side = 224;
    // 0.3 × 200 and 0.6 × 100 are both 60 px, so the rect is square in pixels.
    const NormalizedRect roi{0.4, 0.6, 0.3, 0.6, 0.3};
    for (const auto& [j, i] :
         std::vector<std::pair<double, double>>{{0, 0}, {100, 30}, {224, 224}}) {
        // The expected point rotates the crop offset in pixels about the rect's centre.
        const double w = roi.width * width, h = roi.height * height;
        const double x = roi.x_center * width + (j / side - 0.5) * w * std::cos(roi.rotation) -
                         (i / side - 0.5) * h * std::sin(roi.rotation);
        const double y = roi.y_center * height + (j / side - 0.5) * w * std::sin(roi.rotation) +
                         (i / side - 0.5) * h * std::cos(roi.rotation);
        const std::vector<float> raw = {static_cast<float>(j), static_cast<float>(i), 0.0f};
        // One landmark of 3 values, with coordinates given in pixels of the 224 crop.
        const auto p = project_landmarks(raw, {1, 3, side}, {}, roi);
        // Compared in pixels with a tolerance of 1e-3.
        EXPECT_NEAR(p[0].x * width, x, 1e-3) << j << "," << i;
        EXPECT_NEAR(p[0].y * height, y, 1e-3) << j << "," << i;
    }
}

}  // namespace
}  // namespace vantor::mediapipe::mediapipe_steps_test
