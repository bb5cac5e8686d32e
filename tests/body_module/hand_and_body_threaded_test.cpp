// The hand and the body modules in one model run on worker threads of their own each frame:
// scripted trackers stand in for the networks, so the race detector sees only our code.
#include <gtest/gtest.h>

#include <deque>

#include "body_module/body_gesture.hpp"
#include "body_module/body_landmark_detector.hpp"
#include "body_module/body_position.hpp"
#include "core/model.hpp"
#include "hand_module/hand_gesture.hpp"
#include "hand_module/hand_landmark_detector.hpp"
#include "hand_module/hand_position.hpp"
#include "support/temp_data.hpp"
#include "tools/config.hpp"

namespace vantor::hand_and_body_threaded_test {
namespace {

// Returns the same right hand on every frame: 21 landmarks on a fixed diagonal with fixed scores,
// so the "Right" tracker is filled each frame.
class SteadyHand : public mediapipe::HandTracking {
  public:
    std::vector<mediapipe::TrackedHand> process(const cv::Mat&) override {
        mediapipe::TrackedHand hand;
        hand.label = "Right";
        hand.handedness_score = 0.9;
        hand.presence = 0.9;
        for (int i = 0; i < 21; ++i) hand.landmarks.push_back({0.4 + i / 100.0, 0.3 + i / 50.0, 0});
        return {hand};
    }
};

// A person whose ankles are not visible: the five extremities only, the left wrist moving.
class SteadyPose : public mediapipe::PoseTracking {
  public:
    // Builds 33 landmarks with fixed scores and sets the two ankles' visibility to zero.
    std::optional<mediapipe::TrackedPose> process(const cv::Mat&) override {
        mediapipe::TrackedPose pose;
        pose.presence = 0.9;
        for (int i = 0; i < 33; ++i) {
            pose.landmarks.push_back({0.3 + i / 200.0, 0.2 + i / 100.0, 0.0, 0.9, 0.9});
        }
        pose.landmarks[27].visibility = 0.0;
        pose.landmarks[28].visibility = 0.0;
        // frame_++ % 30 runs from 0 to 29, so the wrist's x moves from 0.1 to 0.39 and then wraps
        // back.
        pose.landmarks[15].x = 0.1 + 0.01 * (frame_++ % 30);
        return pose;
    }

  private:
    int frame_ = 0;
};

// Adds nothing to Module. It only builds one from a ModuleType that the test supplies.
class ScriptedModule : public Module {
  public:
    explicit ScriptedModule(ModuleType& type) : Module(type) {}
};

// The function-local static builds the type once, on the first call. The detector factory makes a
// new HandLandmarkDetector over a new SteadyHand each time it is called.
ModuleType& hand_type() {
    static ModuleType type([] {
        ModuleSettings s;
        s.position_class = position_factory_of<HandPosition>();
        s.gesture_class = gesture_class_of<HandGesture>();
        s.landmark_detector_class = [] {
            return std::make_unique<HandLandmarkDetector>(std::make_unique<SteadyHand>());
        };
        s.tracker_names = {"Left", "Right"};
        return s;
    }());
    return type;
}

ModuleType& body_type() {
    static ModuleType type([] {
        ModuleSettings s;
        s.position_class = position_factory_of<BodyPosition>();
        s.gesture_class = gesture_class_of<BodyGesture>();
        s.landmark_detector_class = [] {
            return std::make_unique<BodyLandmarkDetector>(std::make_unique<SteadyPose>());
        };
        s.tracker_names = {"body"};
        return s;
    }());
    return type;
}

TEST(HandAndBodyModulesThreaded, RunSideBySideAndMergeTheirLandmarks) {
    testing::TempDataDir data;
    // BodyPosition keeps class-level state. It is reset before and after the test so that no other
    // test sees what this one left.
    BodyPosition::reset_class_state_for_testing();
    // Takes whichever extremity trigger the configuration lists first, so the body gesture
    // requires a primitive the body module knows. The assertion stops the test if the list is
    // empty.
    const auto triggers = Config::instance().get_data("body_gestures/extremity_triggers");
    ASSERT_FALSE(triggers.empty());
    const std::string trigger = triggers.begin().key();

    Model model;
    model.add_module("hand", std::make_shared<ScriptedModule>(hand_type()));
    model.add_module("body", std::make_shared<ScriptedModule>(body_type()));
    model.add_gesture("hand", "open", {{"palm_facing_camera", true}});
    model.add_gesture("body", "touch", {{trigger, true}});
    const cv::Mat frame(120, 160, CV_8UC3, cv::Scalar(20, 40, 60));
    // Forty frames is more than the wrist's 30-frame cycle, so the run covers the wrap of its x
    // value.
    for (int i = 0; i < 40; ++i) {
        const auto raw = model.process_frame(frame);
        ASSERT_TRUE(raw->get_data("Right")) << i;
        const auto body = raw->get_data("body");
        ASSERT_TRUE(body) << i;
        // The body data holds exactly five entries on every frame, matching the five extremities,
        // not the 33 pose landmarks.
        EXPECT_EQ(body->size(), 5u) << i;
    }
    BodyPosition::reset_class_state_for_testing();
}

}  // namespace
}  // namespace vantor::hand_and_body_threaded_test
