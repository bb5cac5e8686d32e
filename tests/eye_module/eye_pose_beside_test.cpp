// The 3-D pose network on a thread of its own beside the gaze steps: the same landmarks, byte
// for byte, as after them, over frames with and without a face; errors of either side; where
// the threads of both come from.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "eye_module/eye_fixtures.hpp"
#include "eye_module/eye_landmark_detector.hpp"
#include "eye_module/pose3d/pose3d.hpp"
#include "inference/thread_budget.hpp"
#include "support/fixture_files.hpp"

namespace vantor::eye_pose_beside_test {
namespace {

// The photo scaled to `side` in a grey 640 x 480 frame at (`left`, `top`).
cv::Mat frame_with_face(const cv::Mat& photo, int left, int top, int side) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(90));
    cv::Mat face;
    cv::resize(photo, face, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    face.copyTo(frame(cv::Rect(left, top, side, side)));
    return frame;
}

// Every "eye" landmark of a frame, by name; empty when the frame got none.
std::vector<std::pair<std::string, std::vector<double>>> eye_landmarks(const RawData& raw) {
    std::vector<std::pair<std::string, std::vector<double>>> all;
    const auto eye = raw.get_data("eye");
    if (!eye) return all;
    for (const auto& [name, value] : *eye) {
        all.emplace_back(name, raw.get_landmark("eye", name).value_or(std::vector<double>{}));
    }
    return all;
}

// The real 3-D pose network (zero weights: it finds nobody) on its frame, then a point that
// depends on every pixel of that frame, so that a frame mixed up between threads shows.
EyeLandmarkDetector::NoseSourceFactory pose_then_checksum(std::ostream* out) {
    return [out] {
        pose3d::PoseArgs args;
        args.engine.threads = 1;
        args.engine.out = out;
        auto pose = std::make_shared<pose3d::Pose3d>(pose3d::only_nose(args));
        return [pose](const cv::Mat& mirrored) {
            std::vector<float> point = pose->nose3d(mirrored);
            if (!point.empty()) return point;
            const cv::Scalar sum = cv::sum(mirrored);
            const cv::Scalar weighted = cv::sum(mirrored.colRange(0, mirrored.cols / 3));
            return std::vector<float>{static_cast<float>(sum[0]), static_cast<float>(sum[1]),
                                      static_cast<float>(weighted[2])};
        };
    };
}

EyeLandmarkDetector::Options options_in(EyeLandmarkDetector::PoseOrder order, std::ostream* out) {
    EyeLandmarkDetector::Options options;
    // One thread per network: the race detector sees every hand-over between the two threads.
    options.pipeline.threads = 1;
    options.pipeline.log = out;
    options.pose_order = order;
    options.nose_source = pose_then_checksum(out);
    return options;
}

TEST(EyeLandmarkDetectorThreaded, PoseBesideTheGazeStepsGivesTheSequentialResults) {
    VANTOR_REQUIRE_EYE_MODELS();
    VANTOR_REQUIRE_FIXTURE(testing::photo_path("astronaut.png"));
    const cv::Mat photo =
        cv::imread(testing::photo_path("astronaut.png").string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    testing::TempDataDir data;
    testing::EyeModelFolder folder(data, testing::eye_landmark_values(), true);
    std::ostringstream out;
    using Order = EyeLandmarkDetector::PoseOrder;
    EyeLandmarkDetector sequential(options_in(Order::sequential, &out));
    EyeLandmarkDetector beside(options_in(Order::beside, &out));
    ASSERT_FALSE(sequential.pose_beside());
    ASSERT_TRUE(beside.pose_beside());

    // Faces moving and growing, with a frame without a face and a frame with two in between.
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(frame_with_face(photo, 40 + 50 * i, 60, 300));
    frames.emplace_back(480, 640, CV_8UC3, cv::Scalar::all(128));
    frames.push_back(frame_with_face(photo, 120, 40, 400));
    cv::Mat two(480, 640, CV_8UC3, cv::Scalar::all(90));
    cv::Mat half;
    cv::resize(photo, half, cv::Size(300, 300), 0, 0, cv::INTER_AREA);
    half.copyTo(two(cv::Rect(10, 90, 300, 300)));
    half.copyTo(two(cv::Rect(330, 90, 300, 300)));
    frames.push_back(two);
    frames.push_back(frame_with_face(photo, 200, 100, 250));

    int with_face = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        RawData expected_raw;
        RawData actual_raw;
        cv::Mat a = frames[i].clone();
        cv::Mat b = frames[i].clone();
        sequential.get_raw_data(expected_raw, a);
        beside.get_raw_data(actual_raw, b);
        const auto expected = eye_landmarks(expected_raw);
        EXPECT_EQ(eye_landmarks(actual_raw), expected);
        EXPECT_EQ(cv::norm(b, frames[i], cv::NORM_INF), 0.0) << "the frame was changed";
        if (!expected.empty()) ++with_face;
    }
    EXPECT_GE(with_face, 5) << "the frames with a face found one";
}

TEST(EyeLandmarkDetectorThreaded, AnErrorOnEitherSideLeavesTheFrameEmptyAndTheNextOneWhole) {
    VANTOR_REQUIRE_EYE_MODELS();
    VANTOR_REQUIRE_FIXTURE(testing::photo_path("astronaut.png"));
    const cv::Mat photo =
        cv::imread(testing::photo_path("astronaut.png").string(), cv::IMREAD_COLOR);
    testing::TempDataDir data;
    testing::EyeModelFolder folder(data);
    std::ostringstream out;
    static std::atomic<bool> pose_fails{false};
    static std::atomic<int> pose_runs{0};
    EyeLandmarkDetector::Options options;
    options.pipeline.threads = 1;
    options.pipeline.log = &out;
    options.pose_order = EyeLandmarkDetector::PoseOrder::beside;
    bool gaze_fails = false;
    options.pipeline.loader = [&gaze_fails](const std::filesystem::path& path,
                                            const inference::NetworkOptions& o) {
        auto net = eye::load_iecore("CPU", path, o.threads);
        if (path.filename().string().find(testing::kEyeGazeNet) != 0) return net;
        // The gaze network fails while told to.
        struct Failing : inference::Network {
            Failing(std::unique_ptr<inference::Network> inner, const bool& fails)
                : Network(inner->inputs(), inner->outputs()),
                  inner_(std::move(inner)),
                  fails_(fails) {}
            void execute(std::span<const std::span<const float>> inputs,
                         std::vector<std::span<const float>>& outputs) override {
                if (fails_) throw RuntimeError("the gaze network failed");
                for (const auto& o : inner_->run(inputs)) outputs.push_back(o);
            }
            std::unique_ptr<inference::Network> inner_;
            const bool& fails_;
        };
        return std::unique_ptr<inference::Network>(
            std::make_unique<Failing>(std::move(net), gaze_fails));
    };
    options.nose_source = [] {
        return [](const cv::Mat&) {
            ++pose_runs;
            if (pose_fails) throw ValueError("the pose network failed");
            return std::vector<float>{50.0f, 1.0f, -2.0f};
        };
    };
    EyeLandmarkDetector detector(std::move(options));
    const cv::Mat frame = frame_with_face(photo, 120, 40, 400);
    const auto run = [&] {
        RawData raw;
        cv::Mat given = frame.clone();
        detector.get_raw_data(raw, given);
        return raw;
    };
    struct Case {
        const char* what;
        bool gaze;
        bool pose;
        bool runtime_error;  // which error leaves: the gaze side's first
    };
    for (const Case& c : {Case{"pose", false, true, false}, Case{"gaze", true, false, true},
                          Case{"both", true, true, true}}) {
        SCOPED_TRACE(c.what);
        gaze_fails = c.gaze;
        pose_fails = c.pose;
        RawData raw;
        cv::Mat given = frame.clone();
        if (c.runtime_error) {
            EXPECT_THROW(detector.get_raw_data(raw, given), RuntimeError);
        } else {
            EXPECT_THROW(detector.get_raw_data(raw, given), ValueError);
        }
        EXPECT_EQ(raw.get_data("eye"), nullptr);
        gaze_fails = false;
        pose_fails = false;
        const RawData next = run();
        ASSERT_NE(next.get_data("eye"), nullptr);
        EXPECT_EQ(next.get_landmark("eye", "nose3D"), (std::vector<double>{50.0, 1.0, -2.0}));
    }
    // No face: the pose network ran beside the face step, its point is dropped.
    const int before = pose_runs;
    RawData none;
    cv::Mat grey(480, 640, CV_8UC3, cv::Scalar::all(128));
    detector.get_raw_data(none, grey);
    EXPECT_EQ(none.get_data("eye"), nullptr);
    EXPECT_EQ(pose_runs, before + 1);
}

// Automatic threads: one lease for the gaze networks and the 3-D pose network, shared in turn on
// small budgets, one stream each beside each other from three threads up.
TEST(EyeLandmarkDetector, AutomaticThreadsComeFromOneLeaseForBothOrders) {
    VANTOR_REQUIRE_EYE_MODELS();
    testing::TempDataDir data;
    testing::EyeModelFolder folder(data, testing::eye_landmark_values(), true);
    using Order = EyeLandmarkDetector::PoseOrder;
    struct Case {
        int budget;
        Order order;
        bool beside;
        int face_threads;  // the gaze stream's
        int pose_threads;
        int available;  // left in the budget while the detector lives
    };
    const Case cases[] = {
        {1, Order::automatic, false, 1, 1, 0},
        {2, Order::automatic, false, 2, 2, 0},  // before, the pose network got one thread here
        {3, Order::automatic, true, 1, 2, 0},   // the pose network's stream first: {2, 1}
        {7, Order::automatic, true, 2, 2, 3},
        {7, Order::sequential, false, 2, 2, 5},
        {2, Order::beside, true, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget));
        inference::ThreadBudget budget(c.budget);
        std::vector<int> threads_given;
        EyeLandmarkDetector::Options options;
        options.budget = &budget;
        options.pose_order = c.order;
        options.pipeline.loader = [&threads_given](const std::filesystem::path& path,
                                                   const inference::NetworkOptions& o) {
            threads_given.push_back(o.threads);
            return inference::Network::load(path, o);
        };
        ::testing::internal::CaptureStdout();
        {
            EyeLandmarkDetector detector(std::move(options));
            EXPECT_EQ(detector.pose_beside(), c.beside);
            EXPECT_EQ(detector.my_process().threads(), c.face_threads);
            // The four gaze networks, then the 3-D pose network.
            EXPECT_EQ(threads_given, (std::vector<int>{c.face_threads, 1, 1, 1, c.pose_threads}));
            EXPECT_EQ(budget.available(), c.available);
        }
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(budget.available(), c.budget) << "the detector gives its threads back";
    }
}

}  // namespace
}  // namespace vantor::eye_pose_beside_test
