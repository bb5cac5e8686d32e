// The whole road of the body events: generated poses through a scripted pose tracker, the body
// module (classification, smoothing, gestures) and the default events and handlers of a body
// mode, down to keys in the recording input backend. Time is a fake clock at 30 frames a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <opencv2/core.hpp>

#include "body_module/body_gesture.hpp"
#include "body_module/body_landmark_detector.hpp"
#include "body_module/body_position.hpp"
#include "body_module/classification/classification_smoothing.hpp"
#include "body_module/classification/pose_classification.hpp"
#include "core/model.hpp"
#include "event_mapper.hpp"
#include "gesture_event_handlers/body_actions_test_support.hpp"
#include "module_table.hpp"
#include "samples.hpp"
#include "support/temp_data.hpp"

namespace vantor::body_events_chain_test {
namespace {

namespace ps = pose_samples;

constexpr double kFrame = 1.0 / 30.0;
constexpr const char* kUpKey = "scan e0 0x48";
constexpr const char* kSpaceDown = "scan 0x39 down";
const double kPi = std::acos(-1.0);

// Hands the body module's detector the pose the test sets for each frame, as the pose solution
// would: normalised x and y, every point visible.
class ScriptedPoseTracking : public mediapipe::PoseTracking {
  public:
    explicit ScriptedPoseTracking(const ps::Landmarks* pose) : pose_(pose) {}
    std::optional<mediapipe::TrackedPose> process(const cv::Mat& image) override {
        mediapipe::TrackedPose tracked;
        tracked.presence = 0.9;
        for (const auto& l : *pose_) {
            tracked.landmarks.push_back({l[0] / image.cols, l[1] / image.rows, l[2], 0.9, 0.9});
        }
        return tracked;
    }

  private:
    const ps::Landmarks* pose_;
};

class ScriptedBodyModule : public Module {
  public:
    explicit ScriptedBodyModule(ModuleType& type) : Module(type) {}
};

// A body mode's events from the default events.json over the body module with a scripted
// tracker, bound to the real handlers.
class BodyEventsChain : public ::testing::Test {
  protected:
    BodyEventsChain() {
        BodyPosition::reset_class_state_for_testing();
        set_module_class_override(
            "body", ModuleClass{[this]() -> ModuleType& { return type_; },
                                [this]() -> std::shared_ptr<Module> {
                                    return std::make_shared<ScriptedBodyModule>(type_);
                                }});
        mapper_ = std::make_unique<EventMapper>(handlers_);
    }
    ~BodyEventsChain() override {
        mapper_.reset();
        set_module_class_override("body", std::nullopt);
        BodyPosition::reset_class_state_for_testing();
    }

    void switch_in(const std::string& event) {
        ::testing::internal::CaptureStdout();  // the sample summary and gesture lines
        mapper_->switch_events_in_model(model_, {}, {event});
        ::testing::internal::GetCapturedStdout();
    }
    // One frame of the pose; then every key event that is due goes out.
    void frame(const ps::Landmarks& pose) {
        pose_ = pose;
        clock_.advance(kFrame);
        ::testing::internal::CaptureStdout();
        model_.process_frame(image_);
        ::testing::internal::GetCapturedStdout();
        const auto sent = keys_.sent_after(kFrame);
        sent_.insert(sent_.end(), sent.begin(), sent.end());
    }
    bool holds(const std::string& key) const {
        const auto held = keys_.input->held();
        return std::find(held.begin(), held.end(), key) != held.end();
    }
    void remove_all(const std::string& event) { model_.switch_events({event}, {}); }

    testing::TempDataDir data_;
    FakeClock clock_;
    ScopedClockOverride clock_override_{clock_};
    testing::RecordedKeys keys_;
    std::shared_ptr<testing::OverlayView> view_ = std::make_shared<testing::OverlayView>();
    std::shared_ptr<GestureEventHandlers> handlers_ = std::make_shared<GestureEventHandlers>(
        [](std::optional<std::string>) {}, view_, keys_.input, keys_.dispatcher);
    ps::Landmarks pose_;
    ModuleType type_{[this] {
        ModuleSettings s;
        s.position_class = position_factory_of<BodyPosition>();
        s.gesture_class = gesture_class_of<BodyGesture>();
        s.landmark_detector_class = [this] {
            return std::make_unique<BodyLandmarkDetector>(
                std::make_unique<ScriptedPoseTracking>(&pose_));
        };
        s.tracker_names = {"body"};
        s.do_pre_initialization = [] {
            (void)BodyPosition::class_state();
            BodyPosition::install_classification(std::make_shared<PoseClassification>(),
                                                 std::make_shared<EMASmoothing>());
        };
        return s;
    }()};
    Model model_;
    std::unique_ptr<EventMapper> mapper_;
    cv::Mat image_ = cv::Mat(480, 640, CV_8UC3, cv::Scalar(30, 30, 30));
    std::vector<std::string> sent_;
};

TEST_F(BodyEventsChain, TenSquatsShowTenOnTheCounterAndPressTheKeyTenTimes) {
    switch_in("exercise_squat");
    ps::Rng rng(2024);
    const auto variation = ps::training_variation();
    const auto subject = ps::draw_subject(variation, rng);
    const auto style = rng.next();
    const int per_rep = 60;  // two seconds a squat
    for (int f = 0; f < 10 * per_rep + 30; ++f) {
        const int in_rep = f % per_rep;
        const double depth =
            f >= 10 * per_rep ? 0.0 : 0.5 - 0.5 * std::cos(2.0 * kPi * in_rep / per_rep);
        frame(ps::sample_landmarks(subject, ps::squat_pose(depth, style), variation, rng));
    }
    ASSERT_FALSE(view_->counters.empty());
    EXPECT_NE(view_->counters.back().find("squat:10"), std::string::npos) << view_->counters.back();
    EXPECT_EQ(std::count(sent_.begin(), sent_.end(), kSpaceDown), 10);
    EXPECT_TRUE(keys_.input->held().empty());
}

TEST_F(BodyEventsChain, AStepHoldsTheKeyUntilTheReleaseIntervalAfterItEnds) {
    switch_in("extremity_walking");
    ps::Rng rng(77);
    const auto variation = ps::training_variation();
    const auto subject = ps::draw_subject(variation, rng);
    const auto style = rng.next();
    // One step: the left knee up for two thirds of a second, then standing still.
    const int step_frames = 20;
    std::vector<bool> held;
    for (int f = 0; f < step_frames + 90; ++f) {
        const double lift = f < step_frames ? std::sin(kPi * (f + 1) / (step_frames + 1)) : 0.0;
        frame(ps::sample_landmarks(subject, ps::walking_pose(lift, 0.0, style), variation, rng));
        held.push_back(holds(kUpKey));
    }
    const auto first = std::find(held.begin(), held.end(), true);
    ASSERT_NE(first, held.end()) << "the step pressed no key";
    const auto last = std::find(first, held.end(), false);
    // Held without a break from the step until the hold-over ends, then never again.
    EXPECT_EQ(std::find(last, held.end(), true), held.end());
    EXPECT_LT(first - held.begin(), step_frames);
    // The hold-over lasts the release interval (1 s) from the end of the step, which the
    // smoothing delays by a few frames.
    const double released_after = static_cast<double>(last - held.begin() - step_frames) * kFrame;
    EXPECT_GT(released_after, 0.95);
    EXPECT_LT(released_after, 1.6);
    ASSERT_FALSE(view_->counters.empty());
    // The walking counter shows the steps counted before the latest one.
    EXPECT_EQ(view_->counters.back(), "walking:0");
}

TEST_F(BodyEventsChain, WalkingOnKeepsTheKeyDownSaveForShortBreaksAtEachHoldOversEnd) {
    switch_in("extremity_walking");
    ps::Rng rng(78);
    const auto variation = ps::training_variation();
    const auto subject = ps::draw_subject(variation, rng);
    const auto style = rng.next();
    // 1.5 steps a second for four seconds, then standing still. A hold-over runs for the release
    // interval from the first step's end whatever the legs do meanwhile; when it ends while
    // walking goes on, the key comes up until the next hold presses it again.
    const int walking_frames = 160;
    const int hold_frames = 9;  // "hold_key_down_interval" 0.3 s
    int first_held = -1;
    int held_frames = 0;
    int gap = 0;
    for (int f = 0; f < walking_frames + 90; ++f) {
        const double phase = 2.0 * kPi * 0.75 * f * kFrame;
        const bool walking = f < walking_frames;
        const double left = walking ? std::max(0.0, std::sin(phase)) : 0.0;
        const double right = walking ? std::max(0.0, -std::sin(phase)) : 0.0;
        frame(ps::sample_landmarks(subject, ps::walking_pose(left, right, style), variation, rng));
        if (!walking) continue;
        if (holds(kUpKey)) {
            if (first_held < 0) first_held = f;
            ++held_frames;
            gap = 0;
        } else if (first_held >= 0) {
            EXPECT_LE(++gap, hold_frames + 1) << "frame " << f;
        }
    }
    ASSERT_GE(first_held, 0) << "walking never pressed the key";
    EXPECT_LT(first_held, 30);
    EXPECT_GT(held_frames, (walking_frames - first_held) * 3 / 4);
    EXPECT_FALSE(holds(kUpKey));
}

TEST_F(BodyEventsChain, LeavingTheModeMidWalkLetsTheKeyGo) {
    switch_in("extremity_walking");
    ps::Rng rng(5);
    const auto variation = ps::training_variation();
    const auto subject = ps::draw_subject(variation, rng);
    const auto style = rng.next();
    for (int f = 0; f < 30 && !holds(kUpKey); ++f) {
        frame(ps::sample_landmarks(subject, ps::walking_pose(0.9, 0.0, style), variation, rng));
    }
    ASSERT_TRUE(holds(kUpKey));
    remove_all("extremity_walking");
    keys_.sent_after(1.0);
    EXPECT_TRUE(keys_.input->held().empty());
}

}  // namespace
}  // namespace vantor::body_events_chain_test
