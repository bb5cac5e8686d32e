// The hand tracker on the real models: against the reference pipeline's own output for one
// photo, on frames without hands, and on a short clip in stream mode.
#include "inference/mediapipe/hand/hand_tracker.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "inference/tracker_checks.hpp"
#include "support/fixture_files.hpp"
#include "support/gif_frames.hpp"
#include "support/hand_clip.hpp"

namespace vantor::mediapipe::hand_tracker_test {
namespace {

using vantor::testing::hand_asset;
using vantor::testing::mediapipe_dir;
using vantor::testing::mediapipe_model;
namespace checks = inference::testing;

cv::Mat read_rgb(const std::filesystem::path& file) {
    cv::Mat bgr = cv::imread(file.string(), cv::IMREAD_COLOR);
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

HandTrackerOptions options(bool static_mode, int max_hands = 2) {
    HandTrackerOptions o;
    o.static_image_mode = static_mode;
    o.max_num_hands = max_hands;
    return o;
}

#define REQUIRE_HAND_MODELS()                                       \
    VANTOR_REQUIRE_FIXTURE(mediapipe_model("palm_detection_full")); \
    VANTOR_REQUIRE_FIXTURE(mediapipe_model("hand_landmark_full"));

nlohmann::json reference() { return checks::tracker_reference("nocurl_full.json"); }

TEST(HandTracker, MatchesTheReferenceOnAPhoto) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    const cv::Mat image = read_rgb(hand_asset("nocurl.jpg"));
    const auto ref = reference();
    ASSERT_TRUE(checks::has_reference_size(image, ref));

    HandTracker tracker(mediapipe_dir(), options(true));
    const auto hands = tracker.process(image);
    ASSERT_EQ(hands.size(), 1u);
    EXPECT_EQ(hands[0].label, ref["multiHandedness"][0]["label"].get<std::string>());
    EXPECT_NEAR(hands[0].handedness_score, ref["multiHandedness"][0]["score"].get<double>(), 0.1);

    const auto& expected = ref["multiHandLandmarks"][0];
    ASSERT_EQ(hands[0].landmarks.size(), expected.size());
    const auto e = checks::landmark_error(hands[0].landmarks, expected, image.cols, image.rows);
    double worst_z = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        worst_z =
            std::max(worst_z, std::abs(hands[0].landmarks[i].z - expected[i][2].get<double>()));
    }
    std::printf("landmark error, %% of the image diagonal: mean %.3f, max %.3f; max |dz| %.4f\n",
                100 * e.mean, 100 * e.max, worst_z);
    EXPECT_LT(e.mean, 0.01);
    EXPECT_LT(e.max, 0.02);
    // Depth is the least certain output; this only guards against a wrong scale.
    EXPECT_LT(worst_z, 0.05);

    // World landmarks in metres: within a few millimetres.
    const auto& world = ref["multiHandWorldLandmarks"][0];
    double worst_world = 0.0;
    for (std::size_t i = 0; i < world.size(); ++i) {
        const auto& p = hands[0].world_landmarks[i];
        worst_world = std::max(worst_world, std::hypot(p.x - world[i][0].get<double>(),
                                                       p.y - world[i][1].get<double>(),
                                                       p.z - world[i][2].get<double>()));
    }
    EXPECT_LT(worst_world, 0.005);
}

TEST(HandTracker, PalmDetectionMatchesTheReference) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    const cv::Mat image = read_rgb(hand_asset("nocurl.jpg"));
    const auto expected = reference()["palmDetections"];
    SsdDetectorOptions o;
    o.anchors.input_width = o.anchors.input_height = 192;
    o.anchors.strides = {8, 16, 16, 16};
    o.num_keypoints = 7;
    SsdDetector detector(mediapipe_model("palm_detection_full"), o);
    const auto palms = detector.detect(image);
    ASSERT_EQ(palms.size(), expected.size());
    const auto& box = expected[0]["box"];
    EXPECT_NEAR(palms[0].score, expected[0]["score"].get<double>(), 0.01);
    EXPECT_NEAR((palms[0].xmin + palms[0].xmax) / 2, box["x_center"].get<double>(), 0.005);
    EXPECT_NEAR((palms[0].ymin + palms[0].ymax) / 2, box["y_center"].get<double>(), 0.005);
    EXPECT_NEAR(palms[0].width(), box["width"].get<double>(), 0.005);
    EXPECT_NEAR(palms[0].height(), box["height"].get<double>(), 0.005);
    ASSERT_EQ(palms[0].keypoints.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_NEAR(palms[0].keypoints[k].x, expected[0]["keypoints"][k][0].get<double>(), 0.005);
        EXPECT_NEAR(palms[0].keypoints[k].y, expected[0]["keypoints"][k][1].get<double>(), 0.005);
    }
}

TEST(HandTracker, FramesWithoutHandsGiveNone) {
    REQUIRE_HAND_MODELS();
    for (bool static_mode : {true, false}) {
        HandTracker tracker(mediapipe_dir(), options(static_mode));
        for (const auto& frame : checks::frames_without_anyone()) {
            EXPECT_TRUE(tracker.process(frame).empty());
        }
        EXPECT_EQ(tracker.detector_runs(), 2);
    }
}

TEST(HandTracker, HandLeavingTheStreamIsNoLongerTracked) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    const cv::Mat hand = read_rgb(hand_asset("nocurl.jpg"));
    const cv::Mat empty(hand.size(), CV_8UC3, cv::Scalar(200, 190, 180));
    HandTracker tracker(mediapipe_dir(), options(false, 1));
    ASSERT_EQ(tracker.process(hand).size(), 1u);
    ASSERT_EQ(tracker.process(hand).size(), 1u);
    EXPECT_EQ(tracker.detector_runs(), 1) << "the second frame follows the tracked hand";
    EXPECT_TRUE(tracker.process(empty).empty());
    EXPECT_EQ(tracker.detector_runs(), 1) << "the tracked region is tried first";
    EXPECT_TRUE(tracker.process(empty).empty());
    EXPECT_EQ(tracker.detector_runs(), 2) << "lost hand: the detector looks again";
    EXPECT_EQ(tracker.process(hand).size(), 1u);
    EXPECT_EQ(tracker.detector_runs(), 3);
}

TEST(HandTracker, ClipIsTrackedWithoutDetectingEveryFrame) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("fingers-lq.gif"));
    const auto frames = vantor::testing::read_gif_frames(hand_asset("fingers-lq.gif"));
    if (frames.empty()) GTEST_SKIP() << "neither OpenCV nor ImageMagick could read the GIF";
    struct Run {
        int max_hands;
        int frames_with_hand = 0;
        int frames_with_two = 0;
        double closest_pair = 1.0;  // wrist distance of two hands in one frame
        std::int64_t detector_runs = 0;
    };
    std::vector<Run> runs{{1}, {2}};
    for (auto& run : runs) {
        HandTracker tracker(mediapipe_dir(), options(false, run.max_hands));
        for (const auto& bgr : frames) {
            cv::Mat rgb;
            cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
            const auto hands = tracker.process(rgb);
            ASSERT_LE(hands.size(), 2u);
            run.frames_with_hand += hands.empty() ? 0 : 1;
            if (hands.size() == 2) {
                ++run.frames_with_two;
                run.closest_pair =
                    std::min(run.closest_pair,
                             std::hypot(hands[0].landmarks[0].x - hands[1].landmarks[0].x,
                                        hands[0].landmarks[0].y - hands[1].landmarks[0].y));
            }
        }
        run.detector_runs = tracker.detector_runs();
        std::printf(
            "%zu frames, max_num_hands %d: a hand in %d, two in %d, detector ran %lld times\n",
            frames.size(), run.max_hands, run.frames_with_hand, run.frames_with_two,
            static_cast<long long>(run.detector_runs));
    }
    const int count = static_cast<int>(frames.size());
    // One hand: found throughout, the detector needed only at the start and after losses.
    EXPECT_GE(runs[0].frames_with_hand, count * 9 / 10);
    EXPECT_LE(runs[0].detector_runs, count / 4);
    EXPECT_EQ(runs[0].frames_with_two, 0);
    // Room for a second hand: the detector keeps looking while only one hand is tracked, and
    // finds the small hand picture that some frames show in a corner; the tracked hand and its
    // own new detection never count twice.
    EXPECT_GE(runs[1].frames_with_hand, count * 9 / 10);
    EXPECT_GT(runs[1].detector_runs, count / 2);
    EXPECT_LE(runs[1].frames_with_two, count / 4);
    EXPECT_GT(runs[1].closest_pair, 0.2);
}

TEST(HandTracker, SameHandIsNeverFoundTwice) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    // The hand jumps sideways between frames: the region tracked from the previous frame and
    // the new palm detection then overlap only partly, and both find the same hand.
    const cv::Mat hand = read_rgb(hand_asset("nocurl.jpg"));
    for (int shift : {-180, -120, 120, 180}) {
        SCOPED_TRACE(shift);
        HandTracker tracker(mediapipe_dir(), options(false, 2));
        ASSERT_EQ(tracker.process(hand).size(), 1u);
        cv::Mat moved;
        const cv::Matx23d translate(1, 0, shift, 0, 1, 0);
        cv::warpAffine(hand, moved, cv::Mat(translate), hand.size(), cv::INTER_LINEAR,
                       cv::BORDER_REPLICATE);
        for (int frame = 0; frame < 3; ++frame) {
            const auto hands = tracker.process(moved);
            ASSERT_EQ(hands.size(), 1u) << "frame " << frame;
            // The tracked region wins; it may sit off the hand at first, then follows it.
            if (frame == 2) {
                EXPECT_NEAR(hands[0].landmarks[0].x * hand.cols, 0.5 * hand.cols + shift, 20);
            }
        }
    }
}

TEST(HandTracker, TwoHandsAndTheLimit) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("fullcurl.jpg"));
    // The photo of a right hand beside its mirror image, a left hand.
    const cv::Mat hand = read_rgb(hand_asset("fullcurl.jpg"));
    cv::Mat mirrored;
    cv::flip(hand, mirrored, 1);
    cv::Mat both;
    cv::hconcat(hand, mirrored, both);
    for (bool static_mode : {true, false}) {
        HandTracker two(mediapipe_dir(), options(static_mode, 2));
        for (int frame = 0; frame < 2; ++frame) {
            const auto hands = two.process(both);
            ASSERT_EQ(hands.size(), 2u);
            // Each label belongs to the hand in its half.
            for (const auto& h : hands) {
                EXPECT_EQ(h.label, h.landmarks[0].x < 0.5 ? "Right" : "Left");
            }
        }
        HandTracker one(mediapipe_dir(), options(static_mode, 1));
        EXPECT_EQ(one.process(both).size(), 1u);
        EXPECT_EQ(one.process(both).size(), 1u);
    }
}

// Module workers run each module's tracker on a thread of its own; trackers share nothing.
TEST(HandTrackerThreaded, TrackersOnTwoThreadsAgreeWithOne) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    const cv::Mat image = read_rgb(hand_asset("nocurl.jpg"));
    // One thread per network: the race detector cannot see the thread pool's own hand-over.
    const auto o = options(false, 1);
    const auto expected = HandTracker(mediapipe_dir(), o).process(image);
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_EQ(expected[0].landmarks.size(), 21u);
    for (const auto& hands : checks::process_on_two_threads<HandTracker>(o, image)) {
        ASSERT_EQ(hands.size(), 1u);
        checks::expect_points_near(hands[0].landmarks, expected[0].landmarks, 1e-5);
    }
}

// Every output field of two runs, compared exactly.
void expect_identical(const std::vector<TrackedHand>& a, const std::vector<TrackedHand>& b) {
    ASSERT_EQ(a.size(), b.size());
    const auto same_points = [](const std::vector<Landmark>& p, const std::vector<Landmark>& q) {
        if (p.size() != q.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i].x != q[i].x || p[i].y != q[i].y || p[i].z != q[i].z) return false;
        }
        return true;
    };
    for (std::size_t h = 0; h < a.size(); ++h) {
        SCOPED_TRACE("hand " + std::to_string(h));
        EXPECT_EQ(a[h].label, b[h].label);
        EXPECT_EQ(a[h].handedness_score, b[h].handedness_score);
        EXPECT_EQ(a[h].presence, b[h].presence);
        EXPECT_TRUE(same_points(a[h].landmarks, b[h].landmarks));
        EXPECT_TRUE(same_points(a[h].world_landmarks, b[h].world_landmarks));
        EXPECT_EQ(a[h].roi.x_center, b[h].roi.x_center);
        EXPECT_EQ(a[h].roi.y_center, b[h].roi.y_center);
        EXPECT_EQ(a[h].roi.width, b[h].roi.width);
        EXPECT_EQ(a[h].roi.height, b[h].roi.height);
        EXPECT_EQ(a[h].roi.rotation, b[h].roi.rotation);
    }
}

// The palm detector on its own thread beside the tracked hands' landmark model finds exactly
// what the sequential order finds, frame by frame: on the GIF (one hand tracked, room for a
// second, so the detector runs beside tracking on most frames) and on the end-to-end clip as the
// camera delivers it (mirrored).
TEST(HandTrackerThreaded, PalmSearchBesideTrackingGivesTheSequentialResults) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("fingers-lq.gif"));
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    const auto gif = vantor::testing::read_gif_frames(hand_asset("fingers-lq.gif"));
    if (gif.empty()) GTEST_SKIP() << "neither OpenCV nor ImageMagick could read the GIF";
    const auto folder =
        std::filesystem::temp_directory_path() / ("vantor-clip-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<cv::Mat> clip;
    for (const auto& frame :
         vantor::testing::read_video_frames(vantor::testing::write_hand_clip(folder))) {
        cv::Mat mirrored;
        cv::flip(frame, mirrored, 1);
        clip.push_back(mirrored);
    }
    std::filesystem::remove_all(folder);
    ASSERT_EQ(clip.size(), static_cast<std::size_t>(vantor::testing::kHandClipFrames));
    for (const std::vector<cv::Mat>* frames :
         {&gif, static_cast<const std::vector<cv::Mat>*>(&clip)}) {
        // One thread per network: the race detector sees every hand-over between the two.
        auto o = options(false, 2);
        o.detect_beside_tracking = false;
        HandTracker sequential(mediapipe_dir(), o);
        o.detect_beside_tracking = true;
        HandTracker beside(mediapipe_dir(), o);
        ASSERT_TRUE(beside.options().detect_beside_tracking);
        std::int64_t hands = 0;
        for (std::size_t i = 0; i < frames->size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            cv::Mat rgb;
            cv::cvtColor((*frames)[i], rgb, cv::COLOR_BGR2RGB);
            const auto expected = sequential.process(rgb);
            expect_identical(beside.process(rgb), expected);
            hands += static_cast<std::int64_t>(expected.size());
        }
        EXPECT_EQ(beside.detector_runs(), sequential.detector_runs());
        // Detection beside tracking really happened: the detector ran on frames with a hand.
        EXPECT_GT(hands, 0);
        EXPECT_GT(sequential.detector_runs(), 1);
    }
}

TEST(HandTracker, AutomaticThreadsComeFromTheBudget) {
    REQUIRE_HAND_MODELS();
    struct Case {
        int budget;
        bool static_mode;
        int max_threads;  // per network
        bool beside;      // palm search beside tracking
        int threads;      // of each network
        int available;    // left in the budget while the tracker lives
    };
    const std::vector<Case> cases = {
        {1, false, 1, false, 1, 0},  // one core: the networks take turns
        {2, false, 1, true, 1, 0},   // two: one thread each, side by side
        {7, false, 1, true, 1, 5},   // plenty: the rest is left for other modules
        {3, false, 2, true, 1, 1},   // too few threads for pools: one per network
        {5, false, 2, true, 2, 1},   // pools from a budget of five
        {7, false, 2, true, 2, 3},
        {7, true, 2, false, 2, 5},  // images: detection and landmarks in turn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.budget) + (c.static_mode ? " static" : " video") + " max " +
                     std::to_string(c.max_threads));
        inference::ThreadBudget budget(c.budget);
        {
            auto o = options(c.static_mode);
            o.threads = HandTrackerOptions::kAutomaticThreads;
            o.max_automatic_threads = c.max_threads;
            HandTracker tracker(mediapipe_dir(), o, budget);
            EXPECT_EQ(tracker.options().detect_beside_tracking, c.beside);
            EXPECT_EQ(tracker.options().threads, c.threads);
            EXPECT_EQ(budget.available(), c.available);
        }
        EXPECT_EQ(budget.available(), c.budget) << "the tracker gives its threads back";
    }
}

TEST(HandTracker, LiteModelsFindTheHandToo) {
    VANTOR_REQUIRE_FIXTURE(mediapipe_model("palm_detection_lite"));
    VANTOR_REQUIRE_FIXTURE(mediapipe_model("hand_landmark_lite"));
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    auto o = options(true);
    o.model_complexity = HandModelComplexity::lite;
    o.threads = 2;
    HandTracker tracker(mediapipe_dir(), o);
    const auto hands = tracker.process(read_rgb(hand_asset("nocurl.jpg")));
    ASSERT_EQ(hands.size(), 1u);
    EXPECT_EQ(hands[0].landmarks.size(), 21u);
}

TEST(HandTracker, RefusesBadOptionsAndMissingModels) {
    auto cases = checks::confidence_cases(options(false));
    cases.push_back({"hands", options(false, 0), "max_num_hands"});
    cases.push_back({"threads", options(false), "threads"});
    cases.back().options.threads = -1;
    cases.push_back({"automatic threads", options(false), "max_automatic_threads"});
    cases.back().options.max_automatic_threads = 0;
    cases.push_back({"iou", options(false), "same_hand_iou"});
    cases.back().options.same_hand_iou = 1.5;
    cases.push_back({"palm roi", options(false), "palm.roi_scale"});
    cases.back().options.palm.roi_scale = 0.0;
    cases.push_back({"landmark roi", options(false), "landmarks.roi_scale"});
    cases.back().options.landmarks.roi_scale = std::nan("");
    checks::expect_refused<HandTracker>(cases, options(false), "palm_detection_full.tflite");
}

}  // namespace
}  // namespace vantor::mediapipe::hand_tracker_test
