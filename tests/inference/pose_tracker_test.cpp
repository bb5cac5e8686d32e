// The pose tracker on the real models: against the reference pipeline's own output for two
// photos, on frames without a person, across a lost person in a stream, and on a photo moving
// through a stream.
#include "inference/mediapipe/pose_tracker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "inference/tracker_checks.hpp"
#include "support/body_fixtures.hpp"
#include "support/sha256.hpp"

namespace vantor::mediapipe::pose_tracker_test {
namespace {

using vantor::testing::mediapipe_dir;
using vantor::testing::mediapipe_model;
using vantor::testing::read_body_photo_rgb;
namespace checks = inference::testing;

#define REQUIRE_POSE_MODELS()                                  \
    VANTOR_REQUIRE_FIXTURE(mediapipe_model("pose_detection")); \
    VANTOR_REQUIRE_FIXTURE(mediapipe_model("pose_landmark_full"));

PoseTrackerOptions options(bool static_mode) {
    PoseTrackerOptions o;
    o.static_image_mode = static_mode;
    return o;
}

// Photos with the reference solution's own landmarks for them (full model, static, not
// mirrored).
struct ReferencePhoto {
    const char* photo;
    const char* reference;
};
constexpr ReferencePhoto kReferencePhotos[] = {
    // Whole bodies inside the picture.
    {"messi5.jpg", "messi5_full.json"},
    // A half-body portrait: the hips lie below the picture, so the pose region reaches far past
    // it (the framing of a person sitting at a webcam).
    {"astronaut.png", "astronaut_full.json"},
};

nlohmann::json reference(const std::string& file) { return checks::tracker_reference(file); }

// The photo as RGB, checked to be the pixels the reference saw.
cv::Mat reference_image(const std::string& photo, const nlohmann::json& ref) {
    const cv::Mat image = read_body_photo_rgb(photo);
    EXPECT_TRUE(checks::has_reference_size(image, ref));
    EXPECT_TRUE(image.isContinuous());
    EXPECT_EQ(vantor::testing::sha256_hex(image.data, image.total() * image.elemSize()),
              ref["image"]["rgb_sha256_of_decoded_pixels"].get<std::string>())
        << "this OpenCV decodes the photo to other pixels than the reference saw";
    return image;
}

// Points 0-10 are the face, 11-12 the shoulders, 13-22 the arms and hands.
struct Group {
    const char* name;
    std::size_t first;
    std::size_t end;
};
constexpr Group kGroups[] = {{"face", 0, 11}, {"shoulders", 11, 13}, {"arms", 13, 23}};

struct Error {
    // Per point, in fractions of the image diagonal.
    std::vector<double> distance;
    double mean = 0.0;
    double max = 0.0;
    double visibility = 0.0;

    double group_max(const Group& g) const {
        return *std::max_element(distance.begin() + g.first, distance.begin() + g.end);
    }
    double group_mean(const Group& g) const {
        double sum = 0.0;
        for (std::size_t i = g.first; i < g.end; ++i) sum += distance[i];
        return sum / static_cast<double>(g.end - g.first);
    }
};

Error compare(const TrackedPose& pose, const nlohmann::json& expected, int width, int height) {
    const auto distance = checks::landmark_error(pose.landmarks, expected, width, height);
    Error e{distance.distance, distance.mean, distance.max};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        e.visibility = std::max(
            e.visibility, std::abs(pose.landmarks[i].visibility - expected[i][3].get<double>()));
    }
    return e;
}

void print(const char* label, const Error& e) {
    std::printf("%s, %% of the image diagonal:", label);
    for (const auto& g : kGroups) {
        std::printf(" %s mean %.3f max %.3f;", g.name, 100 * e.group_mean(g), 100 * e.group_max(g));
    }
    std::printf(" all mean %.3f max %.3f; max |visibility difference| %.4f\n", 100 * e.mean,
                100 * e.max, e.visibility);
}

// The reference solution's image transforms (the frame into the detector's input, the pose
// region into the landmark model's) run on the GPU: bilinear texture fetches at texel centres
// that clamp to the edge, unrounded. Cropped the same way, this pipeline reproduces the
// reference to rounding, on whole bodies and on a half-body picture alike.
TEST(PoseTracker, MatchesTheReferenceOnAPhoto) {
    REQUIRE_POSE_MODELS();
    for (const auto& photo : kReferencePhotos) {
        SCOPED_TRACE(photo.photo);
        VANTOR_REQUIRE_FIXTURE(vantor::testing::photo_path(photo.photo));
        const auto ref = reference(photo.reference);
        const cv::Mat image = reference_image(photo.photo, ref);
        const auto& expected = ref["poseLandmarks"];
        // The reference ran with both confidences at 0.5, no smoothing, as a single image.
        const auto pose = PoseTracker(mediapipe_dir(), options(true)).process(image);
        ASSERT_TRUE(pose.has_value());
        ASSERT_EQ(pose->landmarks.size(), expected.size());
        const Error e = compare(*pose, expected, image.cols, image.rows);
        print(photo.photo, e);
        EXPECT_LT(e.mean, 0.01);
        EXPECT_LT(e.visibility, 0.05);
        EXPECT_GT(pose->presence, 0.5);
        // Each face and shoulder point (visibility near 1 on both photos) within 0.1 % of the
        // diagonal, and the mean of all 33 as well, the half-body picture's uncertain arms
        // included.
        for (std::size_t i = 0; i < 13; ++i) {
            EXPECT_GT(expected[i][3].get<double>(), 0.5) << i;
            EXPECT_LT(e.distance[i], 0.001) << "point " << i;
        }
        EXPECT_LT(e.mean, 0.001);
    }
}

// The crop alone explains the difference between the reference and the CPU graph: the CPU
// graph warps 8-bit pixels with OpenCV, tensor pixel j sampling the region at j/size (pixel
// corners). On the half-body picture, where the full model is most sensitive, that moves the
// face and shoulders by up to 0.7 % of the diagonal and the uncertain arms by several percent;
// sampling at pixel centres with OpenCV's rounded warp comes closer. Texel centres, the
// default, reproduce the reference far more closely than either.
TEST(PoseTracker, CropSamplingIsTheOneCloserToTheReference) {
    REQUIRE_POSE_MODELS();
    EXPECT_EQ(options(true).crop_sampling, CropSampling::texel_centres);
    for (const auto& photo : kReferencePhotos) {
        SCOPED_TRACE(photo.photo);
        VANTOR_REQUIRE_FIXTURE(vantor::testing::photo_path(photo.photo));
        const auto ref = reference(photo.reference);
        const cv::Mat image = reference_image(photo.photo, ref);
        const auto& modes = checks::kCropSamplingModes;
        std::vector<Error> errors;
        for (const auto& mode : modes) {
            auto o = options(true);
            o.crop_sampling = mode.sampling;
            const auto pose = PoseTracker(mediapipe_dir(), o).process(image);
            ASSERT_TRUE(pose.has_value()) << mode.label;
            errors.push_back(compare(*pose, ref["poseLandmarks"], image.cols, image.rows));
            print((std::string(photo.photo) + ", " + mode.label).c_str(), errors.back());
        }
        for (std::size_t m = 1; m < errors.size(); ++m) {
            EXPECT_LT(10 * errors[0].mean, errors[m].mean) << modes[m].label;
            EXPECT_LT(10 * errors[0].group_max(kGroups[0]), errors[m].group_max(kGroups[0]))
                << modes[m].label;
        }
    }
}

TEST(PoseTracker, FramesWithoutAPersonGiveNothing) {
    REQUIRE_POSE_MODELS();
    for (bool static_mode : {true, false}) {
        PoseTracker tracker(mediapipe_dir(), options(static_mode));
        for (const auto& frame : checks::frames_without_anyone()) {
            EXPECT_FALSE(tracker.process(frame).has_value());
        }
        EXPECT_EQ(tracker.detector_runs(), 2);
    }
    PoseTracker tracker(mediapipe_dir(), options(false));
    EXPECT_THROW(tracker.process(cv::Mat()), ValueError);
    EXPECT_THROW(tracker.process(cv::Mat(10, 10, CV_8UC1)), ValueError);
}

// A person lost in a stream: the detector runs again, the coordinate filters start afresh (the
// first pose after the gap equals a new tracker's), the visibility filters go on from where
// they were (the reference pipeline does not run them on frames without a pose).
TEST(PoseTracker, LostPersonRestartsCoordinatesButNotVisibilities) {
    REQUIRE_POSE_MODELS();
    VANTOR_REQUIRE_FIXTURE(vantor::testing::photo_path("astronaut.png"));
    VANTOR_REQUIRE_FIXTURE(vantor::testing::photo_path("basketball1.png"));
    const cv::Mat astronaut = read_body_photo_rgb("astronaut.png");
    cv::Mat player = read_body_photo_rgb("basketball1.png");
    cv::resize(player, player, astronaut.size());
    const cv::Mat grey(astronaut.size(), CV_8UC3, cv::Scalar(128, 128, 128));

    const auto fresh = PoseTracker(mediapipe_dir(), options(false)).process(player);
    ASSERT_TRUE(fresh.has_value());
    const double fresh_ankle =
        std::max(fresh->landmarks[27].visibility, fresh->landmarks[28].visibility);

    PoseTracker tracker(mediapipe_dir(), options(false));
    const auto first = tracker.process(astronaut);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(tracker.process(astronaut).has_value());
    EXPECT_EQ(tracker.detector_runs(), 1) << "the second frame follows the tracked region";
    EXPECT_FALSE(tracker.process(grey).has_value());
    EXPECT_EQ(tracker.detector_runs(), 1) << "the tracked region is tried first";
    const auto again = tracker.process(player);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(tracker.detector_runs(), 2) << "lost person: the detector looks again";
    for (std::size_t i = 0; i < 33; ++i) {
        EXPECT_NEAR(again->landmarks[i].x, fresh->landmarks[i].x, 1e-6) << i;
        EXPECT_NEAR(again->landmarks[i].y, fresh->landmarks[i].y, 1e-6) << i;
    }
    const double astronaut_ankle =
        std::max(first->landmarks[27].visibility, first->landmarks[28].visibility);
    std::printf("ankle visibility: astronaut %.4f, player %.4f, player after the gap %.4f\n",
                astronaut_ankle, fresh_ankle,
                std::max(again->landmarks[27].visibility, again->landmarks[28].visibility));
    ASSERT_GT(fresh_ankle - astronaut_ankle, 0.5) << "the photos no longer differ as assumed";
    for (int ankle : {27, 28}) {
        EXPECT_LT(again->landmarks[ankle].visibility, 0.5 * fresh->landmarks[ankle].visibility);
    }

    tracker.reset();
    const auto after_reset = tracker.process(player);
    ASSERT_TRUE(after_reset.has_value());
    EXPECT_NEAR(after_reset->landmarks[27].visibility, fresh->landmarks[27].visibility, 1e-6);
}

// A photo moving a few pixels per frame: detected once, then followed by the tracked region;
// the smoothed points keep up with the motion. The region a pose's own alignment points give
// is not the detector's, and the landmark model answers a little differently in each, so the
// yardstick is the same stream with the photo standing still, shifted by the motion.
TEST(PoseTracker, StreamFollowsAMovingPhoto) {
    REQUIRE_POSE_MODELS();
    VANTOR_REQUIRE_FIXTURE(vantor::testing::photo_path("messi5.jpg"));
    const cv::Mat photo = read_body_photo_rgb("messi5.jpg");
    constexpr int kFrames = 30;
    constexpr int kStepX = 2;
    constexpr int kStepY = 1;
    const cv::Size canvas(photo.cols + kStepX * kFrames, photo.rows + kStepY * kFrames);
    const auto frame = [&](int k) {
        cv::Mat out(canvas, CV_8UC3, cv::Scalar(128, 128, 128));
        photo.copyTo(out(cv::Rect(kStepX * k, kStepY * k, photo.cols, photo.rows)));
        return out;
    };
    PoseTracker moving(mediapipe_dir(), options(false));
    PoseTracker still(mediapipe_dir(), options(false));
    const cv::Mat first = frame(0);
    const double diagonal = std::hypot(canvas.width, canvas.height);
    double worst_mean = 0.0;
    for (int k = 0; k < kFrames; ++k) {
        const auto pose = moving.process(frame(k));
        const auto reference = still.process(first);
        ASSERT_TRUE(pose.has_value()) << "frame " << k;
        ASSERT_TRUE(reference.has_value()) << "frame " << k;
        double mean = 0.0;
        for (std::size_t i = 0; i < 33; ++i) {
            const double dx =
                (pose->landmarks[i].x - reference->landmarks[i].x) * canvas.width - kStepX * k;
            const double dy =
                (pose->landmarks[i].y - reference->landmarks[i].y) * canvas.height - kStepY * k;
            mean += std::hypot(dx, dy) / diagonal / 33.0;
        }
        if (k >= 10) worst_mean = std::max(worst_mean, mean);
    }
    std::printf("moving photo: worst mean error after frame 10: %.3f %% of the diagonal\n",
                100 * worst_mean);
    EXPECT_EQ(moving.detector_runs(), 1);
    EXPECT_LT(worst_mean, 0.01);
}

// Module workers run each module's tracker on a thread of its own; trackers share nothing.
TEST(PoseTrackerThreaded, TrackersOnTwoThreadsAgreeWithOne) {
    REQUIRE_POSE_MODELS();
    VANTOR_REQUIRE_FIXTURE(vantor::testing::photo_path("messi5.jpg"));
    const cv::Mat image = read_body_photo_rgb("messi5.jpg");
    // One thread per network: the race detector cannot see the thread pool's own hand-over.
    const auto o = options(true);
    const auto expected = PoseTracker(mediapipe_dir(), o).process(image);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(expected->landmarks.size(), 33u);
    for (const auto& pose : checks::process_on_two_threads<PoseTracker>(o, image)) {
        ASSERT_TRUE(pose.has_value());
        checks::expect_points_near(pose->landmarks, expected->landmarks, 1e-5);
    }
}

TEST(PoseTracker, LiteModelFindsThePersonToo) {
    VANTOR_REQUIRE_FIXTURE(mediapipe_model("pose_detection"));
    VANTOR_REQUIRE_FIXTURE(mediapipe_model("pose_landmark_lite"));
    VANTOR_REQUIRE_FIXTURE(vantor::testing::photo_path("messi5.jpg"));
    auto o = options(true);
    o.model_complexity = PoseModelComplexity::lite;
    o.threads = 2;
    const auto pose = PoseTracker(mediapipe_dir(), o).process(read_body_photo_rgb("messi5.jpg"));
    ASSERT_TRUE(pose.has_value());
    EXPECT_EQ(pose->landmarks.size(), 33u);
}

TEST(PoseTracker, RefusesBadOptionsAndMissingModels) {
    auto cases = checks::confidence_cases(options(false));
    cases.push_back({"threads", options(false), "threads"});
    cases.back().options.threads = 0;
    checks::expect_refused<PoseTracker>(cases, options(false), "pose_detection.tflite");
    // A damaged landmark model (its first kilobytes only) beside a sound detector.
    const auto folder = std::filesystem::temp_directory_path() / "vantor-pose-damaged";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(mediapipe_model("pose_detection"), folder / "pose_detection.tflite",
                               std::filesystem::copy_options::overwrite_existing);
    {
        std::ifstream in(mediapipe_model("pose_landmark_full"), std::ios::binary);
        std::string head(4096, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(folder / "pose_landmark_full.tflite", std::ios::binary) << head;
    }
    try {
        PoseTracker tracker(folder, options(false));
        ADD_FAILURE() << "accepted";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("pose_landmark_full.tflite"), std::string::npos)
            << e.what();
    }
    std::filesystem::remove_all(folder);
    // A file that is not a pose landmark model: the hand landmark model in its place.
    VANTOR_REQUIRE_FIXTURE(mediapipe_model("hand_landmark_full"));
    EXPECT_THROW(PoseLandmarkModel(mediapipe_model("hand_landmark_full")), ValueError);
}

}  // namespace
}  // namespace vantor::mediapipe::pose_tracker_test
