// The gaze pipeline's records, image regions and eye boxes: the worked examples of the box
// arithmetic, the crops and their clipping, the network input sizing and its refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "eye_module/core/result_objs.hpp"
#include "eye_module/gaze_args.hpp"
#include "eye_module/mouse_controller.hpp"
#include "eye_module/process_on_frame.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye::gaze_regions_test {
namespace {

// Non-finite inputs used to show the refusals in the crop and eye-box cases.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

FaceResult face_row(float xmin, float ymin, float xmax, float ymax, float confidence = 0.9f) {
    // The row's third value is the confidence. The last four stay as position (xmin, ymin) and
    // size (xmax, ymax) until resize_roi turns them into pixels.
    const float row[] = {0.0f, 1.0f, confidence, xmin, ymin, xmax, ymax};
    return FaceResult(row);
}

FaceResult region(float x, float y, float w, float h) {
    // Because nothing is resized, passing a width and height in the xmax and ymax slots gives a
    // pixel box directly.
    FaceResult r = face_row(x, y, w, h);  // position and size taken as they are
    return r;
}

// A frame whose every sample tells where it is: B = x, G = y, R = x + y (mod 256).
cv::Mat coordinate_image(int rows, int cols) {
    cv::Mat image(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            // A crop's first sample reveals where it was cut. For example, blue 50 means column
            // 50.
            image.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(x % 256), static_cast<uchar>(y % 256),
                          static_cast<uchar>((x + y) % 256));
        }
    }
    return image;
}

void expect_vec(const cv::Vec2f& v, float x, float y) {
    EXPECT_FLOAT_EQ(v[0], x);
    EXPECT_FLOAT_EQ(v[1], y);
}

// The expected box after each of the three steps in turn: resize_roi, rescale_roi and clip.
struct BoxCase {
    float xmin, ymin, xmax, ymax;
    cv::Vec2f resized_position, resized_size;
    cv::Vec2f grown_position, grown_size;
    cv::Vec2f clipped_position, clipped_size;
};

TEST(FaceResult, BoxArithmeticFollowsTheWorkedExamples) {
    // Trace of the first case: 0.25 x 640 = 160 and 0.25 x 480 = 120 for the position, and (0.75 −
    // 0.25) x 640 = 320 and 0.5 x 480 = 240 for the size. Growing by 1.15 gives a size of 368 x
    // 276, and the position moves back by half the growth, to 160 − 24 = 136 and 120 − 18 = 102.
    // Clipping sets negative positions to 0 and, as the third case shows, caps each side at the
    // frame's size.
    const BoxCase cases[] = {
        {0.25f,
         0.25f,
         0.75f,
         0.75f,
         {160, 120},
         {320, 240},
         {136, 102},
         {368, 276},
         {136, 102},
         {368, 276}},
        {0.0f,
         0.1f,
         0.5f,
         0.9f,
         {0, 48},
         {320, 384},
         {-24, 19.2f},
         {368, 441.6f},
         {0, 19.2f},
         {368, 441.6f}},
        {0.0f, 0.0f, 1.0f, 1.0f, {0, 0}, {640, 480}, {-48, -36}, {736, 552}, {0, 0}, {640, 480}},
        {-0.02f,
         0.3f,
         0.4f,
         0.8f,
         {-12.8f, 144},
         {268.8f, 240},
         {-32.96f, 126},
         {309.12f, 276},
         {0, 126},
         {309.12f, 276}},
        // Right edge left of the left edge: a negative width, clipped to 0.
        {0.6f,
         0.3f,
         0.5f,
         0.8f,
         {384, 144},
         {-64, 240},
         {388.8f, 126},
         {-73.6f, 276},
         {388.8f, 126},
         {0, 276}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.xmin << ", " << c.ymin << ", " << c.xmax << ", " << c.ymax);
        FaceResult face = face_row(c.xmin, c.ymin, c.xmax, c.ymax, 0.7f);
        EXPECT_FLOAT_EQ(face.confidence, 0.7f);
        expect_vec(face.position, c.xmin, c.ymin);
        expect_vec(face.size, c.xmax, c.ymax);
        face.resize_roi(640, 480);
        expect_vec(face.position, c.resized_position[0], c.resized_position[1]);
        expect_vec(face.size, c.resized_size[0], c.resized_size[1]);
        face.rescale_roi(1.15);
        expect_vec(face.position, c.grown_position[0], c.grown_position[1]);
        expect_vec(face.size, c.grown_size[0], c.grown_size[1]);
        face.clip(640, 480);
        expect_vec(face.position, c.clipped_position[0], c.clipped_position[1]);
        expect_vec(face.size, c.clipped_size[0], c.clipped_size[1]);
    }
}

TEST(FaceResult, NeutralScaleKeepsTheBoxAndShortRowsAreRefused) {
    FaceResult face = region(10.5f, 20.25f, 30.0f, 40.0f);
    // With its default scale, rescale_roi leaves the box unchanged.
    face.rescale_roi();
    expect_vec(face.position, 10.5f, 20.25f);
    expect_vec(face.size, 30.0f, 40.0f);
    // A row of six values has no ymax, so the constructor throws ValueError.
    const float short_row[] = {0, 1, 0.9f, 0.1f, 0.1f, 0.5f};
    EXPECT_THROW(FaceResult{short_row}, ValueError);
}

TEST(HeadAndLandmarkResults, ReadTheirSourcesByName) {
    // The outputs are added out of order to show that HeadResult finds each one by name, not by
    // position.
    OutputMap output;
    output.add(inference::TensorInfo{"fc_r", {1, 1}, {"angle_r_fc"}}, {0.5f});
    output.add(inference::TensorInfo{"fc_y", {1, 1}, {"angle_y_fc"}}, {12.5f});
    output.add(inference::TensorInfo{"fc_p", {1, 1}, {"angle_p_fc"}}, {-3.0f});
    const HeadResult head(output);
    EXPECT_FLOAT_EQ(head.head_position_x, 12.5f);
    EXPECT_FLOAT_EQ(head.head_position_y, -3.0f);
    EXPECT_FLOAT_EQ(head.head_position_z, 0.5f);
    EXPECT_EQ(head.angles(), (std::vector<float>{12.5f, -3.0f, 0.5f}));

    OutputMap partial;
    partial.add(inference::TensorInfo{"fc_y", {1, 1}, {"angle_y_fc"}}, {1.0f});
    // With only the yaw output present, building a HeadResult throws KeyError.
    EXPECT_THROW(HeadResult{partial}, KeyError);

    std::vector<float> values(70);
    // Value i is i / 100, so point k reads (2k / 100, (2k + 1) / 100).
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) / 100.0f;
    const LandMarkResult marks = LandMarkResult::from_values(values);
    ASSERT_EQ(marks.points.size(), 35u);
    expect_vec(marks.left_eye, 0.0f, 0.01f);
    expect_vec(marks.right_eye, 0.02f, 0.03f);
    expect_vec(marks.nose_tip, 0.04f, 0.05f);
    EXPECT_EQ(marks[2], marks.nose_tip);
    expect_vec(marks.left_lip_corner, 0.06f, 0.07f);
    expect_vec(marks.right_lip_corner, 0.08f, 0.09f);
    expect_vec(marks[34], 0.68f, 0.69f);
    EXPECT_THROW(marks[35], IndexError);
    // Ten values make the five named points. Eight values (only four points) and eleven (an odd
    // count) are both refused.
    EXPECT_EQ(LandMarkResult::from_values(std::span(values).first(10)).points.size(), 5u);
    EXPECT_THROW(LandMarkResult::from_values(std::span(values).first(8)), ValueError);
    EXPECT_THROW(LandMarkResult::from_values(std::span(values).first(11)), ValueError);
}

TEST(PlanarFrame, ChannelsComeFirstAndTheImageStaysAsItWas) {
    const cv::Mat image = coordinate_image(480, 640);
    const cv::Mat before = image.clone();
    // The result is 1 x 3 x rows x cols uint8, with channel c of pixel (y, x) at index {0, c, y,
    // x}.
    const cv::Mat planar = ProcessOnFrame::frame_pre_process(image);
    ASSERT_EQ(planar.dims, 4);
    EXPECT_EQ(planar.size[0], 1);
    EXPECT_EQ(planar.size[1], 3);
    EXPECT_EQ(planar.size[2], 480);
    EXPECT_EQ(planar.size[3], 640);
    EXPECT_EQ(planar.depth(), CV_8U);
    for (const auto& [y, x] : {std::pair{0, 0}, {479, 639}, {17, 300}, {250, 5}}) {
        for (int c = 0; c < 3; ++c) {
            const int idx[] = {0, c, y, x};
            EXPECT_EQ(planar.at<uchar>(idx), image.at<cv::Vec3b>(y, x)[c]);
        }
    }
    EXPECT_EQ(cv::norm(image, before, cv::NORM_INF), 0.0);
}

struct CropCase {
    float x, y, w, h;
    cv::Rect expected;  // columns and rows of the frame
};

// region_rect truncates the position and the far corner, then clamps both to the frame. In the
// first case, x runs from 10.7 to 41.3, giving 10 to 41 and a width of 31, and y runs from 20.2 to
// 60.7, giving 20 to 60 and a height of 40.
TEST(CutRoi, CutsTheTruncatedClampedRectangle) {
    const cv::Mat image = coordinate_image(480, 640);
    const cv::Mat planar = to_planar(image);
    const CropCase cases[] = {
        {10.7f, 20.2f, 30.6f, 40.5f, {10, 20, 31, 40}},  // far corner (41.3, 60.7)
        {-5, 470, 50, 30, {0, 470, 45, 10}},
        {10, 20, 31.9f, 10, {10, 20, 31, 10}},    // far x 41.9 ends at column 40
        {600, 100, 100, 50, {600, 100, 40, 50}},  // past the right edge
        {100, -30, 50, 60, {100, 0, 50, 30}},     // past the top edge
        {100, 450, 50, 60, {100, 450, 50, 30}},   // past the bottom edge
        {640, 100, 20, 20, {640, 100, 0, 0}},     // starts at the width: no columns
        {700, 100, 20, 20, {640, 100, 0, 0}},
        {10.2f, 10, 0.5f, 5, {10, 10, 0, 0}},  // narrower than a pixel between whole numbers
        {kNaN, 10, 20, 20, {0, 10, 0, 0}},     // not finite: nothing
        {10, 10, kInf, 20, {10, 10, 0, 0}},
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
        const FaceResult roi = region(c.x, c.y, c.w, c.h);
        const cv::Rect rect = region_rect(roi, 640, 480);
        EXPECT_EQ(rect.width, c.expected.width);
        EXPECT_EQ(rect.height, c.expected.height);
        // An empty rectangle's position is not compared, since it is clamped differently (640 for
        // the start at 700).
        if (!c.expected.empty()) {
            EXPECT_EQ(rect, c.expected);
        }
        // cut_roi returns a copy in planar layout.
        const cv::Mat crop = cut_roi(planar, roi);
        ASSERT_EQ(crop.dims, 4);
        EXPECT_EQ(crop.size[0], 1);
        EXPECT_EQ(crop.size[1], 3);
        EXPECT_EQ(crop.size[2], c.expected.height);
        EXPECT_EQ(crop.size[3], c.expected.width);
        if (!c.expected.empty()) {
            const cv::Mat expected = to_planar(image(c.expected).clone());
            EXPECT_EQ(cv::norm(crop.reshape(1, 1), expected.reshape(1, 1), cv::NORM_INF), 0.0);
            EXPECT_NE(crop.data, planar.data);  // a copy
        }
        // The view covers the same samples in place; sized for a network it gives the copy's
        // input exactly.
        const cv::Mat view = roi_view(planar, roi);
        ASSERT_EQ(view.dims, 4);
        for (int axis = 0; axis < 4; ++axis) EXPECT_EQ(view.size[axis], crop.size[axis]);
        if (!c.expected.empty()) {
            EXPECT_GE(view.data, planar.data);
            EXPECT_LT(view.data, planar.dataend);
            // The odd target size makes sure a strided view resamples exactly like a contiguous
            // copy.
            const std::vector<int> shape{1, 3, 37, 23};
            EXPECT_EQ(cv::norm(resize_input(view, shape).reshape(1, 1),
                               resize_input(crop, shape).reshape(1, 1), cv::NORM_INF),
                      0.0);
        }
    }
}

TEST(CutRoi, KeepsTheOrderOfTheRegionsAndOwnsItsSamples) {
    cv::Mat planar = to_planar(coordinate_image(100, 120));
    const std::vector<FaceResult> rois{region(0, 0, 10, 20), region(50, 60, 30, 5)};
    // One crop per region, in the order given.
    const std::vector<cv::Mat> crops = cut_rois(planar, rois);
    ASSERT_EQ(crops.size(), 2u);
    EXPECT_EQ(crops[0].size[2], 20);
    EXPECT_EQ(crops[1].size[2], 5);
    const int idx[] = {0, 0, 0, 0};
    EXPECT_EQ(crops[1].at<uchar>(idx), 50);  // blue holds x
    // Zeroing the frame leaves the crop's sample at 50, so the crop owns its samples.
    planar.setTo(0);
    EXPECT_EQ(crops[1].at<uchar>(idx), 50);
    EXPECT_TRUE(cut_rois(planar, {}).empty());
    // cut_roi refuses an interleaved three-axis image with ValueError.
    EXPECT_THROW(cut_roi(coordinate_image(10, 10), rois[0]), ValueError);
}

TEST(ResizeInput, PassesEqualSizesThroughAndResamplesOthersBilinearly) {
    const cv::Mat image = coordinate_image(60, 60);
    const cv::Mat crop = to_planar(image);
    // When the sizes are equal, the samples pass through unchanged, but in a new buffer.
    const cv::Mat same = resize_input(crop, {1, 3, 60, 60});
    EXPECT_EQ(cv::norm(same.reshape(1, 1), crop.reshape(1, 1), cv::NORM_INF), 0.0);
    EXPECT_NE(same.data, crop.data);

    const cv::Mat resized = resize_input(crop, {1, 3, 48, 64});
    ASSERT_EQ(resized.dims, 4);
    EXPECT_EQ(resized.size[2], 48);
    EXPECT_EQ(resized.size[3], 64);
    EXPECT_EQ(resized.depth(), CV_8U);
    cv::Mat interleaved;
    // The reference is OpenCV's bilinear resize of the interleaved image, made planar afterwards.
    cv::resize(image, interleaved, cv::Size(64, 48), 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(cv::norm(resized.reshape(1, 1), to_planar(interleaved).reshape(1, 1), cv::NORM_INF),
              0.0);
}

TEST(ResizeInput, ResizingBeforeOrAfterMakingPlanarGivesTheSameSamples) {
    cv::Mat image(480, 640, CV_8UC3);
    cv::randu(image, 0, 256);
    // Covers shrinking, a square shape, and enlarging past the frame.
    for (const cv::Size size : {cv::Size(300, 300), cv::Size(60, 60), cv::Size(700, 500)}) {
        cv::Mat interleaved;
        cv::resize(image, interleaved, size, 0, 0, cv::INTER_LINEAR);
        const cv::Mat planar = resize_input(to_planar(image), {1, 3, size.height, size.width});
        EXPECT_EQ(
            cv::norm(planar.reshape(1, 1), to_planar(interleaved).reshape(1, 1), cv::NORM_INF), 0.0)
            << size;
    }
}

TEST(ResizeInput, RefusesWhatItCannotSize) {
    const cv::Mat interleaved = coordinate_image(20, 30);  // three axes: rows, columns, channels
    try {
        resize_input(interleaved, {1, 3, 60, 60});
        FAIL() << "a three-axis frame was taken";
    } catch (const AssertionError& e) {
        EXPECT_STREQ(e.what(), "Expected a frame with 4 dimensions, but got 3");
    }
    const int two[] = {2, 3, 20, 30};
    const cv::Mat batch(4, two, CV_8U, cv::Scalar(0));
    try {
        resize_input(batch, {1, 3, 60, 60});
        FAIL() << "a batch of two was taken";
    } catch (const AssertionError& e) {
        EXPECT_STREQ(e.what(), "Only batch size 1 is supported");
    }
    // A region starting at column 40 of a 30-wide frame cuts zero columns, and that empty crop is
    // refused.
    const cv::Mat empty = cut_roi(to_planar(interleaved), region(40, 0, 10, 10));
    EXPECT_THROW(resize_input(empty, {1, 3, 60, 60}), ValueError);
    // A one-channel target for a three-channel crop is refused.
    EXPECT_THROW(resize_input(to_planar(interleaved), {1, 1, 60, 60}), ValueError);
}

TEST(EyeBoundingBox, IsASquareOnTheSegment) {
    // The side is the segment's length times 1.8, centred on its midpoint. Here the length is 20,
    // so the side is 36, and the midpoint (110, 50) gives a corner at (92, 32).
    EXPECT_EQ(MouseController::create_eye_bounding_box({100, 50}, {120, 50}),
              (std::array<int, 4>{92, 32, 36, 36}));
    // The length is 5, so the side is 9. The midpoint (11.5, 12) minus 4.5 gives 7 and 7.5,
    // truncated to 7 and 7.
    EXPECT_EQ(MouseController::create_eye_bounding_box({10, 10}, {13, 14}),
              (std::array<int, 4>{7, 7, 9, 9}));
    // Truncation toward zero, not flooring, left of the origin: start -5.5 -> -5.
    EXPECT_EQ(MouseController::create_eye_bounding_box({-10, 0}, {0, 0}, 1.0),
              (std::array<int, 4>{-10, -5, 10, 10}));
    // The first point in single precision: 0.1 as a float is 0.10000000149, which takes a side
    // of 10 + 1e-9 (10 in double arithmetic) just below 10.
    const double beyond_ten = 0.1 + (10.0 + 1e-9) / 1.8;
    EXPECT_EQ(MouseController::create_eye_bounding_box({0.1, 0}, {beyond_ten, 0})[2], 9);
    // A non-finite point, or a side too large for an int, is refused with ValueError.
    EXPECT_THROW(MouseController::create_eye_bounding_box({kNaN, 0}, {1, 1}), ValueError);
    EXPECT_THROW(MouseController::create_eye_bounding_box({0, 0}, {1e12, 0}), ValueError);
}

// Landmark records with points 0 to 4 at chosen fractions.
LandMarkResult marks(std::vector<cv::Vec2f> first_four) {
    // Points past the given ones are padded to the face's centre, making up the 35 a landmark
    // record holds.
    first_four.resize(35, cv::Vec2f(0.5f, 0.5f));
    return LandMarkResult(std::move(first_four));
}

cv::Rect view_rect(const cv::Mat& view) {
    cv::Size whole;
    cv::Point offset;
    // locateROI recovers the view's offset in its parent, which is where the eye box was cut.
    view.locateROI(whole, offset);
    return cv::Rect(offset, view.size());
}

TEST(LandmarkPostProcessing, CutsBoxBFirstAndBoxASecondAsViewsOfTheFrame) {
    const cv::Mat frame = coordinate_image(480, 640);
    const MouseController controller{GazeArgs()};
    const std::vector<FaceResult> face{region(200, 100, 100, 120)};
    // Fractions of the face box to pixels: (0.25, 0.5) is (225, 160).
    const auto eyes = controller.landmark_post_processing(
        marks({{0.25f, 0.5f}, {0.5f, 0.5f}, {0.625f, 0.625f}, {0.875f, 0.625f}}), face, frame);
    ASSERT_TRUE(eyes.has_value());
    const std::array<int, 4> a = MouseController::create_eye_bounding_box({225, 160}, {250, 160});
    const std::array<int, 4> b =
        MouseController::create_eye_bounding_box({262.5, 175}, {287.5, 175});
    // Points 2 and 3 are scaled by the 100 x 120 face box: 200 + 0.625 x 100 = 262.5 and 100 +
    // 0.625 x 120 = 175. The result's first element is box B and its second is box A.
    EXPECT_EQ(view_rect(eyes->first), cv::Rect(b[0], b[1], b[2], b[3]));
    EXPECT_EQ(view_rect(eyes->second), cv::Rect(a[0], a[1], a[2], a[3]));
    // Box A's data starts at the frame's own pixel, so the result is a view, not a copy.
    EXPECT_EQ(eyes->second.data, frame.ptr(a[1], a[0]));  // no copy
}

TEST(LandmarkPostProcessing, ClipsBoxesToTheFrameOnEverySide) {
    const cv::Mat frame = coordinate_image(480, 640);
    const MouseController controller{GazeArgs()};
    // A box of 512 x 256 keeps the fractions exact.
    const std::vector<FaceResult> face{region(0, 0, 512, 256)};
    // Box A past the top-left corner, box B 10 columns past the right edge.
    const cv::Point2d a1(-10, -8), a2(10, -8);
    // Box B is on the segment from 622 to 642; its far edge reaches column 650, and clipping
    // removes the 10 columns past 640.
    const cv::Point2d b1(622, 240), b2(642, 240);
    auto fraction = [](cv::Point2d p) {
        return cv::Vec2f(static_cast<float>(p.x / 512), static_cast<float>(p.y / 256));
    };
    const auto eyes = controller.landmark_post_processing(
        marks({fraction(a1), fraction(a2), fraction(b1), fraction(b2)}), face, frame);
    ASSERT_TRUE(eyes.has_value());
    const std::array<int, 4> a = MouseController::create_eye_bounding_box(a1, a2);
    const std::array<int, 4> b = MouseController::create_eye_bounding_box(b1, b2);
    const cv::Rect box_a(a[0], a[1], a[2], a[3]);
    const cv::Rect box_b(b[0], b[1], b[2], b[3]);
    ASSERT_LT(box_a.x, 0);
    ASSERT_LT(box_a.y, 0);
    EXPECT_EQ(view_rect(eyes->second), box_a & cv::Rect(0, 0, 640, 480));
    EXPECT_EQ(view_rect(eyes->second).tl(), cv::Point(0, 0));
    ASSERT_EQ(box_b.br().x, 650);
    EXPECT_EQ(eyes->first.cols, box_b.width - 10);
    EXPECT_EQ(eyes->first.rows, box_b.height);
}

TEST(LandmarkPostProcessing, ScalesPointsByTheRegionActuallyCut) {
    const cv::Mat frame = coordinate_image(480, 640);
    const MouseController controller{GazeArgs()};
    // A clipped face box reaching past the right edge: the crop the landmark network saw is
    // columns 500 to 639, so x = 0.375 is column 552.5, not 500 + 0.375 x 200.
    const std::vector<FaceResult> face{region(500, 100, 200, 100)};
    const auto eyes = controller.landmark_post_processing(
        marks({{0.375f, 0.5f}, {0.625f, 0.5f}, {0.375f, 0.75f}, {0.625f, 0.75f}}), face, frame);
    ASSERT_TRUE(eyes.has_value());
    // 500 + 0.625 x 140 = 587.5 and 100 + 0.5 x 100 = 150.
    const std::array<int, 4> a =
        MouseController::create_eye_bounding_box({552.5, 150}, {587.5, 150});
    EXPECT_EQ(view_rect(eyes->second), cv::Rect(a[0], a[1], a[2], a[3]));
}

TEST(LandmarkPostProcessing, AnswersNothingForBoxesItCannotCut) {
    const cv::Mat frame = coordinate_image(480, 640);
    const MouseController controller{GazeArgs()};
    const std::vector<FaceResult> face{region(100, 100, 200, 200)};
    const cv::Vec2f inside(0.5f, 0.5f), beside(0.6f, 0.5f);
    // In the first case, fraction −3 maps to 100 − 600 = −500, leaving box A wholly outside the
    // frame. In the second, two equal points give a segment of length 0.
    const std::vector<std::vector<cv::Vec2f>> cases{
        {{-3.0f, -3.0f}, {-2.9f, -3.0f}, inside, beside},  // box A wholly outside
        {inside, beside, {0.7f, 0.7f}, {0.7f, 0.7f}},      // box B of side 0
        {{kNaN, 0.5f}, beside, inside, beside},            // not finite
        {inside, beside, inside, {0.5f, kInf}},
        {inside, beside, {1e30f, 0.5f}, beside},  // far beyond any frame
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_FALSE(controller.landmark_post_processing(marks(cases[i]), face, frame).has_value())
            << "case " << i;
    }
    // With no face box to scale by, the call throws IndexError instead of returning nothing.
    EXPECT_THROW(
        controller.landmark_post_processing(marks({inside, beside, inside, beside}), {}, frame),
        IndexError);
}

TEST(GazeArgs, NamesTheFourNetworksInTheDataFolder) {
    const GazeArgs args;
    EXPECT_EQ(args.d_fd, "CPU");
    EXPECT_EQ(args.d_hp, "CPU");
    EXPECT_EQ(args.d_lm, "CPU");
    EXPECT_EQ(args.d_gm, "CPU");
    EXPECT_DOUBLE_EQ(args.t_fd, 0.4);
    EXPECT_DOUBLE_EQ(args.exp_r_fd, 1.15);
    const std::filesystem::path root("/data");
    // Every model resolves to <root>/ml_models/eye/intel/<name>/FP32/<name>.xml.
    EXPECT_EQ(GazeArgs::model_path(root, "gaze-estimation-adas-0002"),
              std::filesystem::path("/data/ml_models/eye/intel/gaze-estimation-adas-0002/FP32/"
                                    "gaze-estimation-adas-0002.xml"));
    EXPECT_EQ(args.mode_face_detection.filename(), "face-detection-retail-0004.xml");
    EXPECT_EQ(args.model_head_position.parent_path().parent_path().filename(),
              "head-pose-estimation-adas-0001");
    EXPECT_EQ(args.model_landmark_regressor.parent_path().filename(), "FP32");
}

}  // namespace
}  // namespace vantor::eye::gaze_regions_test
