// The hand tracker on the real models: against the reference pipeline's own output for one
// photo, on frames without hands, on a short clip in stream mode, and under every thread plan.
#include "inference/mediapipe/hand/hand_tracker.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The reference pipeline's result for the photo, in static mode (as the reference ran), with the
// distance of each landmark from the reference's.
struct ReferenceRun {
    std::vector<TrackedHand> hands;
    checks::LandmarkError error;
};

ReferenceRun run_on_reference_photo(const HandTrackerOptions& o, const cv::Mat& image,
                                    const nlohmann::json& ref) {
    ReferenceRun run;
    run.hands = HandTracker(mediapipe_dir(), o).process(image);
    if (run.hands.size() == 1 &&
        run.hands[0].landmarks.size() == ref["multiHandLandmarks"][0].size()) {
        run.error = checks::landmark_error(run.hands[0].landmarks, ref["multiHandLandmarks"][0],
                                           image.cols, image.rows);
    }
    return run;
}

// The reference's image transforms (the frame into the palm detector's input, the hand region
// into the landmark model's) are GPU texture fetches: bilinear at texel centres, unrounded,
// clamped to the edge. Cropped the same way, this pipeline reproduces the reference to rounding.
TEST(HandTracker, MatchesTheReferenceOnAPhoto) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    const cv::Mat image = read_rgb(hand_asset("nocurl.jpg"));
    const auto ref = reference();
    ASSERT_TRUE(checks::has_reference_size(image, ref));

    const auto run = run_on_reference_photo(options(true), image, ref);
    const auto& hands = run.hands;
    ASSERT_EQ(hands.size(), 1u);
    EXPECT_EQ(hands[0].label, ref["multiHandedness"][0]["label"].get<std::string>());
    EXPECT_NEAR(hands[0].handedness_score, ref["multiHandedness"][0]["score"].get<double>(), 0.1);

    const auto& expected = ref["multiHandLandmarks"][0];
    ASSERT_EQ(hands[0].landmarks.size(), expected.size());
    const auto& e = run.error;
    double worst_z = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        worst_z =
            std::max(worst_z, std::abs(hands[0].landmarks[i].z - expected[i][2].get<double>()));
    }
    std::printf("landmark error, %% of the image diagonal: mean %.4f, max %.4f; max |dz| %.5f\n",
                100 * e.mean, 100 * e.max, worst_z);
    // Every landmark within 0.01 % of the diagonal (a twentieth of a pixel here).
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_LT(e.distance[i], 0.0001) << "landmark " << i;
    }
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

// OpenCV's warps of 8-bit pixels, sampled at pixel corners (the crop of MediaPipe's CPU graphs)
// or at pixel centres, move the landmarks by up to 1 % of the diagonal (0.4 % on average at
// corners, 0.2 % at centres); texel centres, the default, reproduce the reference far more
// closely than either.
TEST(HandTracker, CropSamplingIsTheOneCloserToTheReference) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    EXPECT_EQ(options(true).crop_sampling, CropSampling::texel_centres);
    const cv::Mat image = read_rgb(hand_asset("nocurl.jpg"));
    const auto ref = reference();
    ASSERT_TRUE(checks::has_reference_size(image, ref));
    const auto& modes = checks::kCropSamplingModes;
    std::vector<ReferenceRun> runs;
    for (const auto& mode : modes) {
        auto o = options(true);
        o.crop_sampling = mode.sampling;
        runs.push_back(run_on_reference_photo(o, image, ref));
        ASSERT_EQ(runs.back().hands.size(), 1u) << mode.label;
        std::printf("%s, %% of the image diagonal: mean %.4f, max %.4f\n", mode.label,
                    100 * runs.back().error.mean, 100 * runs.back().error.max);
    }
    for (std::size_t m = 1; m < runs.size(); ++m) {
        EXPECT_LT(10 * runs[0].error.mean, runs[m].error.mean) << modes[m].label;
        EXPECT_LT(10 * runs[0].error.max, runs[m].error.max) << modes[m].label;
    }
}

// The palm detector as the tracker builds it, its frame sampled as the tracker's default says:
// the reference's detection to rounding (OpenCV's warps move it by up to 1 % of the frame).
TEST(HandTracker, PalmDetectionMatchesTheReference) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    const cv::Mat image = read_rgb(hand_asset("nocurl.jpg"));
    const auto expected = reference()["palmDetections"];
    const auto o = options(true);
    SsdDetector detector(
        mediapipe_model("palm_detection_full"),
        palm_detector_options(o.palm, o.min_detection_confidence, {}, o.crop_sampling));
    const auto palms = detector.detect(image);
    ASSERT_EQ(palms.size(), expected.size());
    const auto& box = expected[0]["box"];
    constexpr double kRounding = 1e-4;
    EXPECT_NEAR(palms[0].score, expected[0]["score"].get<double>(), kRounding);
    EXPECT_NEAR((palms[0].xmin + palms[0].xmax) / 2, box["x_center"].get<double>(), kRounding);
    EXPECT_NEAR((palms[0].ymin + palms[0].ymax) / 2, box["y_center"].get<double>(), kRounding);
    EXPECT_NEAR(palms[0].width(), box["width"].get<double>(), kRounding);
    EXPECT_NEAR(palms[0].height(), box["height"].get<double>(), kRounding);
    ASSERT_EQ(palms[0].keypoints.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_NEAR(palms[0].keypoints[k].x, expected[0]["keypoints"][k][0].get<double>(),
                    kRounding);
        EXPECT_NEAR(palms[0].keypoints[k].y, expected[0]["keypoints"][k][1].get<double>(),
                    kRounding);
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
        // A tracker that only ever saw the moved hand.
        HandTracker fresh(mediapipe_dir(), options(false, 2));
        for (int frame = 0; frame < 3; ++frame) {
            const auto hands = tracker.process(moved);
            const auto settled = fresh.process(moved);
            ASSERT_EQ(hands.size(), 1u) << "frame " << frame;
            ASSERT_EQ(settled.size(), 1u) << "frame " << frame;
            // The tracked region wins; it may sit off the hand at first, then follows it to
            // where the model places the hand (a hand the border cuts off has its wrist up to
            // 20 pixels from where the photo's is).
            if (frame == 2) {
                EXPECT_NEAR(hands[0].landmarks[0].x * hand.cols,
                            settled[0].landmarks[0].x * hand.cols, 10);
                EXPECT_NEAR(hands[0].landmarks[0].y * hand.rows,
                            settled[0].landmarks[0].y * hand.rows, 10);
            }
        }
    }
}

// The photo of a right hand beside its mirror image, a left hand.
cv::Mat two_hands() {
    const cv::Mat hand = read_rgb(hand_asset("fullcurl.jpg"));
    cv::Mat mirrored;
    cv::flip(hand, mirrored, 1);
    cv::Mat both;
    cv::hconcat(hand, mirrored, both);
    return both;
}

TEST(HandTracker, TwoHandsAndTheLimit) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("fullcurl.jpg"));
    const cv::Mat both = two_hands();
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

// The hands a tracker found in each frame (RGB), and how often its detector ran.
struct Tracked {
    std::vector<std::vector<TrackedHand>> hands;
    std::int64_t detector_runs = 0;

    std::int64_t count() const {
        std::int64_t n = 0;
        for (const auto& frame : hands) n += static_cast<std::int64_t>(frame.size());
        return n;
    }
};

// From no tracked hand on.
Tracked track(HandTracker& tracker, const std::vector<cv::Mat>& frames) {
    tracker.reset();
    const std::int64_t runs_before = tracker.detector_runs();
    Tracked tracked;
    for (const auto& frame : frames) tracked.hands.push_back(tracker.process(frame));
    tracked.detector_runs = tracker.detector_runs() - runs_before;
    return tracked;
}

// The same hands, exactly, frame by frame, and the detector run as often.
void expect_same_hands(const Tracked& expected, const Tracked& tracked) {
    ASSERT_EQ(tracked.hands.size(), expected.hands.size());
    for (std::size_t i = 0; i < expected.hands.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        expect_identical(tracked.hands[i], expected.hands[i]);
    }
    EXPECT_EQ(tracked.detector_runs, expected.detector_runs);
}

std::vector<cv::Mat> rgb_frames(const std::vector<cv::Mat>& bgr, bool mirror = false) {
    std::vector<cv::Mat> rgb;
    for (const auto& frame : bgr) {
        cv::Mat converted;
        cv::cvtColor(frame, converted, cv::COLOR_BGR2RGB);
        if (mirror) cv::flip(converted, converted, 1);
        rgb.push_back(converted);
    }
    return rgb;
}

// The hand GIF in RGB; empty when it cannot be read.
std::vector<cv::Mat> gif_frames() {
    return rgb_frames(vantor::testing::read_gif_frames(hand_asset("fingers-lq.gif")));
}

// The end-to-end clip as the camera delivers it (mirrored), in RGB.
std::vector<cv::Mat> clip_frames() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("vantor-clip-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto clip = rgb_frames(
        vantor::testing::read_video_frames(vantor::testing::write_hand_clip(folder)), true);
    std::filesystem::remove_all(folder);
    return clip;
}

// The two hands moving a few pixels from frame to frame: both tracked after the first.
std::vector<cv::Mat> two_hand_frames() {
    const cv::Mat both = two_hands();
    std::vector<cv::Mat> frames;
    for (int shift = 0; shift < 6; ++shift) {
        cv::Mat moved;
        const cv::Matx23d translate(1, 0, 2 * shift, 0, 1, shift);
        cv::warpAffine(both, moved, cv::Mat(translate), both.size(), cv::INTER_LINEAR,
                       cv::BORDER_REPLICATE);
        frames.push_back(moved);
    }
    return frames;
}

// The palm detector on its own thread beside the tracked hands' landmark model finds exactly
// what the sequential order finds, frame by frame: on the GIF (one hand tracked, room for a
// second, so the detector runs beside tracking on most frames) and on the end-to-end clip as the
// camera delivers it (mirrored).
TEST(HandTrackerThreaded, PalmSearchBesideTrackingGivesTheSequentialResults) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("fingers-lq.gif"));
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    const auto gif = gif_frames();
    if (gif.empty()) GTEST_SKIP() << "neither OpenCV nor ImageMagick could read the GIF";
    const auto clip = clip_frames();
    ASSERT_EQ(clip.size(), static_cast<std::size_t>(vantor::testing::kHandClipFrames));
    for (const std::vector<cv::Mat>* frames : {&gif, &clip}) {
        // One thread per network: the race detector sees every hand-over between the two.
        auto o = options(false, 2);
        o.detect_beside_tracking = false;
        HandTracker sequential(mediapipe_dir(), o);
        o.detect_beside_tracking = true;
        HandTracker beside(mediapipe_dir(), o);
        ASSERT_TRUE(beside.options().detect_beside_tracking);
        const Tracked expected = track(sequential, *frames);
        expect_same_hands(expected, track(beside, *frames));
        // Detection beside tracking really happened: the detector ran on frames with a hand.
        EXPECT_GT(expected.count(), 0);
        EXPECT_GT(expected.detector_runs, 1);
    }
}

// Every automatic plan finds what the sequential order on one thread finds, frame by frame: the
// palm search beside tracking or after it, on one thread or on pools (its own beside tracking on
// one thread, or one each), and tracking, searching
// or the landmarks of a hand just found on all the lease's threads when they run alone, or on a
// stream's share while another module overdraws the budget. On the GIF (one hand tracked, the
// search beside it, now and then a second hand, a lost hand searched for alone) and on two hands
// tracked without a search.
TEST(HandTracker, EveryAutomaticPlanFindsTheSequentialHands) {
    REQUIRE_HAND_MODELS();
    VANTOR_REQUIRE_FIXTURE(hand_asset("fingers-lq.gif"));
    VANTOR_REQUIRE_FIXTURE(hand_asset("fullcurl.jpg"));
    const auto gif = gif_frames();
    if (gif.empty()) GTEST_SKIP() << "neither OpenCV nor ImageMagick could read the GIF";
    const auto two = two_hand_frames();
    struct Plan {
        int budget;
        int max_hands;
        bool static_mode;
        bool overdrawn = false;  // by a lease taken after the tracker's
    };
    const Plan plans[] = {{1, 2, false},      {2, 2, false},       {2, 1, false},
                          {2, 2, true},       {3, 2, false},       {5, 2, false},
                          {5, 1, false},      {2, 2, false, true}, {2, 1, false, true},
                          {3, 2, false, true}};
    const std::vector<cv::Mat>* frame_sets[] = {&gif, &two};
    // The sequential order's hands in each frame set, by hands allowed and static mode.
    std::map<std::pair<int, bool>, std::vector<Tracked>> sequential;
    for (const auto& plan : plans) {
        SCOPED_TRACE("budget " + std::to_string(plan.budget) + ", " +
                     std::to_string(plan.max_hands) + " hands" +
                     (plan.static_mode ? ", static" : "") + (plan.overdrawn ? ", overdrawn" : ""));
        auto o = options(plan.static_mode, plan.max_hands);
        auto& expected = sequential[{plan.max_hands, plan.static_mode}];
        if (expected.empty()) {
            o.detect_beside_tracking = false;
            HandTracker tracker(mediapipe_dir(), o);
            for (const auto* frames : frame_sets) {
                expected.push_back(track(tracker, *frames));
                ASSERT_GT(expected.back().count(), 0);
            }
        }
        inference::ThreadBudget budget(plan.budget);
        o.threads = HandTrackerOptions::kAutomaticThreads;
        o.detect_beside_tracking = true;
        HandTracker automatic(mediapipe_dir(), o, budget);
        std::optional<inference::ThreadLease> other;
        if (plan.overdrawn) other.emplace(budget.lease(1, 1));
        ASSERT_EQ(budget.overdrawn(), plan.overdrawn);
        for (std::size_t set = 0; set < std::size(frame_sets); ++set) {
            SCOPED_TRACE(set == 0 ? "GIF" : "two hands");
            expect_same_hands(expected[set], track(automatic, *frame_sets[set]));
        }
    }
}

TEST(HandTracker, AutomaticThreadsComeFromTheBudget) {
    REQUIRE_HAND_MODELS();
    struct Case {
        int budget;
        int taken;  // by other modules before the tracker
        int max_hands;
        bool static_mode;
        int max_threads;  // per stream
        bool beside;      // palm search beside tracking
        int threads;      // of a network that runs alone
        int available;    // left in the budget while the tracker lives
    };
    const std::vector<Case> cases = {
        // One thread: the networks take turns.
        {1, 0, 2, false, 2, false, 1, 0},
        {3, 2, 2, false, 2, false, 1, 0},
        // Two: the palm search and tracking side by side on one thread each, and either on both
        // when it runs alone.
        {2, 0, 2, false, 2, true, 2, 0},
        // Where the search never runs beside tracking (one hand allowed, images), whichever
        // runs gets both.
        {2, 0, 1, false, 2, false, 2, 0},
        {2, 0, 2, true, 2, false, 2, 0},
        // Too few threads for pools beside each other: the palm search's pool of two beside
        // tracking on one thread, the rest left for other modules.
        {3, 0, 2, false, 2, true, 3, 0},
        {3, 0, 1, false, 2, false, 3, 0},
        {4, 0, 2, false, 2, true, 3, 1},
        {4, 1, 2, false, 2, true, 3, 0},
        {4, 2, 2, false, 2, true, 2, 0},
        // Pools of two per stream from a budget of five.
        {5, 0, 2, false, 2, true, 4, 1},
        {7, 0, 2, false, 2, true, 4, 3},
        {7, 0, 1, false, 2, false, 4, 3},
        {7, 0, 2, true, 2, false, 4, 3},
        {7, 0, 2, false, 1, true, 2, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget) + " less " + std::to_string(c.taken) +
                     ", " + std::to_string(c.max_hands) + " hands" +
                     (c.static_mode ? ", static" : ", video") + ", max " +
                     std::to_string(c.max_threads));
        inference::ThreadBudget budget(c.budget);
        std::optional<inference::ThreadLease> other;
        if (c.taken > 0) other.emplace(budget.lease(1, c.taken));
        {
            auto o = options(c.static_mode, c.max_hands);
            o.threads = HandTrackerOptions::kAutomaticThreads;
            o.max_automatic_threads = c.max_threads;
            HandTracker tracker(mediapipe_dir(), o, budget);
            EXPECT_EQ(tracker.options().detect_beside_tracking, c.beside);
            EXPECT_EQ(tracker.options().threads, c.threads);
            EXPECT_EQ(budget.available(), c.available);
        }
        EXPECT_EQ(budget.available(), c.budget - c.taken) << "the tracker gives its threads back";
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
