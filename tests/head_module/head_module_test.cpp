// The head modality in the gesture engine, with a scripted face model in place of dlib.
#include "head_module/head_module.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "core/errors.hpp"
#include "core/model.hpp"
#include "head_fixtures.hpp"
#include "support/core_fakes.hpp"
#include "support/settings_override.hpp"
#include "support/temp_data.hpp"
#include "tools/config.hpp"

namespace vantor::head_module_test {
namespace {

using testing::FaceScript;
using testing::ScriptedFaceLandmarker;

// Replaces the predictor factory so every HeadModule gets a scripted landmarker; the lambda holds
// its own copies of the shared pointers, so it stays valid as long as the factory keeps it.
class HeadModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadLandmarkDetector::set_landmarker_factory(
            [script = script_, loads = loads_](const std::filesystem::path& path) {
                ++*loads;
                // Each load must ask for the configured predictor path.
                EXPECT_EQ(path, HeadLandmarkDetector::head_model_path());
                return std::make_unique<ScriptedFaceLandmarker>(script);
            });
    }
    // Restores the default factory so later tests load the real one.
    void TearDown() override { HeadLandmarkDetector::set_landmarker_factory({}); }

    testing::TempDataDir data_;
    std::shared_ptr<FaceScript> script_ = std::make_shared<FaceScript>();
    std::shared_ptr<std::atomic<int>> loads_ = std::make_shared<std::atomic<int>>(0);
};

TEST_F(HeadModuleTest, DeclaresTheHeadModality) {
    const auto& s = HeadModule::module_type().settings();
    EXPECT_EQ(s.tracker_names, (std::vector<std::string>{"head"}));
    EXPECT_FALSE(s.do_pre_initialization);
    EXPECT_FALSE(s.calibrate);
}

TEST_F(HeadModuleTest, AGestureFormsWhileTheFaceSmilesAndEnds) {
    Model model;
    model.add_module("head", std::make_shared<HeadModule>());
    model.add_gesture("head", "smile", {{"smiling", true}, {"open_mouth", false}});
    auto event = std::make_shared<testing::RecordingEvent>(NameSet{"smile"});
    model.switch_events({}, {{"smile_event", event}});
    // Drops what switch_events logged, so only frame-driven entries are checked.
    event->log.clear();
    const cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(50, 60, 70));

    model.process_frame(frame);  // no face
    EXPECT_TRUE(event->log.empty());

    // Mouth width 0.3 of the jaw, lips parted 0.135: a smile with the shipped thresholds.
    testing::FaceShape smile;
    // Mouth width 60 over jaw width 200 gives 0.3, and lips parted 9 give 3 * 9 / 200 = 0.135.
    smile.lip_opening = 9;
    script_->points = testing::face_points(smile);
    const auto raw = model.process_frame(frame);
    EXPECT_EQ(event->log, (std::vector<std::string>{"activated smile head", "update"}));
    ASSERT_EQ(event->held.size(), 1u);
    const auto gesture = *event->held.begin();
    const auto position = gesture->get_last_position();
    ASSERT_NE(position, nullptr);
    // The nose point comes from point 33, (190, 100) over 640 x 480, not from
    // FaceShape::nose_point, which face_points does not use.
    EXPECT_EQ(position->get_landmark("nose_point"),
              (std::vector<double>{smile.nose_bottom / 640, 100.0 / 480}));
    EXPECT_EQ(position->get_primitives_names(), (PrimitiveNames{"smiling", "open_mouth"}));
    EXPECT_EQ(raw->get_data("head")->size(), 69u);

    event->log.clear();
    testing::FaceShape open = smile;
    // Lips parted 40 give 3 * 40 / 200 = 0.6, which sets open_mouth and ends the gesture.
    open.lip_opening = 40;
    script_->points = testing::face_points(open);
    model.process_frame(frame);
    EXPECT_EQ(event->log, (std::vector<std::string>{"deactivated smile head"}));

    script_->points = testing::face_points(smile);
    model.process_frame(frame);
    event->log.clear();
    // With no points scripted, the gesture ends as well.
    script_->points.reset();  // the face leaves
    model.process_frame(frame);
    EXPECT_EQ(event->log, (std::vector<std::string>{"deactivated smile head"}));
    // One load for all the frames: the predictor is loaded when the module is built.
    EXPECT_EQ(*loads_, 1);
}

// Beside another module the head module runs on a worker thread of its own each frame.
TEST_F(HeadModuleTest, ThreadedBesideAnotherModule) {
    testing::FakeModality hand({"Left"});
    Model model;
    model.add_module("hand", hand.make_module());
    model.add_module("head", std::make_shared<HeadModule>());
    model.add_gesture("hand", "pinch", {{"pinch", true}});
    model.add_gesture("head", "face", {{"nose_point", true}});
    auto event = std::make_shared<testing::RecordingEvent>(NameSet{"face", "pinch"});
    model.switch_events({}, {{"both", event}});
    hand.script->set("Left", "pinch", true);
    script_->points = testing::face_points();
    const cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(50, 60, 70));
    // Each frame must carry both body parts, the hand's "Left" and the face's "head".
    for (int i = 0; i < 3; ++i) {
        const auto raw = model.process_frame(frame);
        EXPECT_EQ(raw->get_bodyparts(), (std::unordered_set<std::string>{"Left", "head"}));
    }
    // One held gesture per modality.
    EXPECT_EQ(event->held.size(), 2u);
    // The landmarker runs once per frame.
    EXPECT_EQ(script_->calls, 3);
}

TEST_F(HeadModuleTest, EachModuleObjectLoadsItsOwnPredictor) {
    {
        HeadModule first;
        HeadModule second;
        // Two modules, two loads: nothing is shared between module objects.
        EXPECT_EQ(*loads_, 2);
    }
    HeadModule third;
    EXPECT_EQ(*loads_, 3);

    // A failed load fails the module's creation.
    HeadLandmarkDetector::set_landmarker_factory(
        [](const std::filesystem::path&) -> std::unique_ptr<FaceLandmarker> {
            throw FileNotFoundError("Missing data file: x");
        });
    // The factory's exception leaves the constructor unchanged in type.
    EXPECT_THROW(HeadModule(), FileNotFoundError);
}

TEST_F(HeadModuleTest, TheQueueBoundIsReadWhenAGestureIsCreated) {
    auto tracker = std::make_shared<PositionTracker>("head", position_factory_of<HeadPosition>());
    const auto always = [](const std::shared_ptr<Position>&) { return true; };
    // Edits the in-memory configuration, which later gesture constructions read.
    auto& editor = Config::instance().get_editor();

    editor.update("modules/head/gestures_max_pos_queue", 3);
    HeadGesture three("g", always, tracker);
    // Changed in memory: new gestures take it, the earlier one keeps its own.
    editor.update("modules/head/gestures_max_pos_queue", 1);
    HeadGesture one("g", always, tracker);
    for (int i = 0; i < 5; ++i) {
        three.update();
        one.update();
    }
    // Stored positions are capped at each gesture's own bound, while held frames count all five
    // updates.
    EXPECT_EQ(three.get_frames_stored(), 3);
    EXPECT_EQ(one.get_frames_stored(), 1);
    EXPECT_EQ(three.get_frames_held(), 5);

    for (const nlohmann::ordered_json& bad :
         {nlohmann::ordered_json(0), nlohmann::ordered_json(-3), nlohmann::ordered_json(2.5),
          nlohmann::ordered_json("5"), nlohmann::ordered_json(true)}) {
        SCOPED_TRACE(bad.dump());
        testing::override_setting(data_, "modules/head/gestures_max_pos_queue", bad);
        try {
            HeadGesture g("g", always, tracker);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            // A wrong kind is a TypeError, a value out of range a ValueError.
            EXPECT_TRUE(dynamic_cast<const TypeError*>(&e) || dynamic_cast<const ValueError*>(&e));
            EXPECT_NE(std::string(e.what()).find("modules/head/gestures_max_pos_queue"),
                      std::string::npos)
                << e.what();
        }
    }
    // With the setting overridden by null, creating a gesture throws KeyError.
    testing::override_setting(data_, "modules/head/gestures_max_pos_queue", nullptr);
    EXPECT_THROW(HeadGesture("g", always, tracker), KeyError);
}

}  // namespace
}  // namespace vantor::head_module_test
