// The model with several modules: one worker per module per frame, all reading the caller's
// frame, each with its own landmark data, merged in module order; a worker's error stays in its
// worker.
#include <gtest/gtest.h>

#include <thread>

#include "core/errors.hpp"
#include "core/model.hpp"
#include "support/core_fakes.hpp"

namespace vantor::model_threaded_test {
namespace {

using testing::FakeModality;
using testing::RecordingEvent;
using Names = std::unordered_set<std::string>;

// What one detector call saw; written by the worker, read after process_frame joined it.
struct Seen {
    // Stays default-constructed if the detector never ran.
    std::thread::id thread;
    // Compared as an address to tell whether the worker read the caller's buffer or a copy.
    const uchar* pixels = nullptr;
    // -1 means the detector never ran; the test image gives 7 on every channel.
    int first_pixel = -1;
};

// Installs a hook that runs after each detector call. seen is captured by reference, so it must
// outlive every frame processed with the hook still installed.
void watch(FakeModality& modality, Seen& seen) {
    modality.script->after = [&seen](RawData&, const cv::Mat& image) {
        seen.thread = std::this_thread::get_id();
        seen.pixels = image.data;
        seen.first_pixel = image.at<cv::Vec3b>(0, 0)[0];
    };
}

// Fixture with two modules, each with one gesture and one listening event, and both gestures
// scripted as active.
class ModelThreaded : public ::testing::Test {
  protected:
    FakeModality hand{{"Left", "Right"}};
    FakeModality head{{"head"}};
    Model model;
    // Filled with 7 rather than zeros, so a first_pixel of 7 shows the real frame was read.
    cv::Mat image = cv::Mat(4, 4, CV_8UC3, cv::Scalar(7, 7, 7));
    std::shared_ptr<RecordingEvent> click = std::make_shared<RecordingEvent>(NameSet{"pinch"});
    std::shared_ptr<RecordingEvent> nod = std::make_shared<RecordingEvent>(NameSet{"nod"});

    void SetUp() override {
        model.add_module("hand", hand.make_module());
        model.add_module("head", head.make_module());
        model.add_gesture("hand", "pinch", {{"pinch", true}});
        model.add_gesture("head", "nod", {{"nod", true}});
        model.switch_events({}, {{"click", click}, {"nod", nod}});
        hand.script->set("Left", "pinch", true);
        head.script->set("head", "nod", true);
    }
};

TEST_F(ModelThreaded, ModulesRunOnWorkersOnTheCallersFrameAndAreMerged) {
    Seen hand_seen, head_seen;
    watch(hand, hand_seen);
    watch(head, head_seen);

    auto data = model.process_frame(image);
    // Body parts from both modules end up in one merged result; Right has nothing scripted and is
    // absent.
    EXPECT_EQ(data->get_bodyparts(), (Names{"Left", "head"}));
    EXPECT_EQ(click->held.size(), 1u);
    EXPECT_EQ(nod->held.size(), 1u);
    EXPECT_EQ(click->updates, 1);

    const auto self = std::this_thread::get_id();
    EXPECT_NE(hand_seen.thread, self);
    EXPECT_NE(head_seen.thread, self);
    // The two modules ran on two different workers, neither of them the caller's thread.
    EXPECT_NE(hand_seen.thread, head_seen.thread);
    // No copy per module: both read the caller's pixels.
    EXPECT_EQ(hand_seen.pixels, image.data);
    EXPECT_EQ(head_seen.pixels, image.data);
    EXPECT_EQ(hand_seen.first_pixel, 7);
    EXPECT_EQ(head_seen.first_pixel, 7);
}

TEST_F(ModelThreaded, AModuleWithoutGesturesStillGetsAWorker) {
    model.remove_gesture("nod");
    // Removing nod dropped the head module, so this adds a fresh head module that has no gesture.
    model.add_module("head", head.make_module());  // a fresh module with no gesture
    Seen hand_seen;
    watch(hand, hand_seen);
    auto data = model.process_frame(image);
    EXPECT_EQ(data->get_bodyparts(), Names{"Left"});
    // The gestureless module's detector is never called, yet hand still runs on a worker because
    // two modules are registered.
    EXPECT_EQ(head.script->calls, 0);
    EXPECT_NE(hand_seen.thread, std::this_thread::get_id());
}

// With only one module registered, no worker is started.
TEST_F(ModelThreaded, ASingleModuleRunsOnTheCallersThreadWithTheCallersFrame) {
    model.remove_gesture("nod");
    ASSERT_EQ(model.get_module_names(), Names{"hand"});
    Seen seen;
    watch(hand, seen);
    model.process_frame(image);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.pixels, image.data);
}

TEST_F(ModelThreaded, TheFirstModuleToAddAGestureNameKeepsIt) {
    // head's "pinch" is ignored because hand registered that name first.
    model.add_gesture("head", "pinch", {{"mouth_open", true}});  // ignored: hand has it
    hand.script->set("Left", "pinch", false);
    head.script->set("head", "mouth_open", true);
    model.process_frame(image);
    // Although head's mouth_open is true, click gets nothing, because only hand's pinch counts.
    EXPECT_TRUE(click->held.empty());
    EXPECT_EQ(nod->held.size(), 1u);
}

TEST_F(ModelThreaded, ABodyPartFromTwoModulesFailsTheFrame) {
    // head writes a Left landmark, colliding with hand's Left.
    head.script->set("Left", "stray", true);
    try {
        model.process_frame(image);
        FAIL() << "overlapping body parts were merged";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(),
                     "Attempt to combine two RawData instances that contain the same body parts");
    }
    // The failed merge leaves both events without gestures for this frame.
    EXPECT_TRUE(click->held.empty());
    EXPECT_TRUE(nod->held.empty());
}

TEST_F(ModelThreaded, AWorkerErrorIsPrintedWithTheModuleNameAndTheFrameGoesOn) {
    bool fail = true;
    // fail is captured by reference, so the test can later let the same hook pass.
    head.script->after = [&fail](RawData&, const cv::Mat&) {
        if (fail) throw ValueError("face model glitch");
    };
    ::testing::internal::CaptureStdout();
    std::shared_ptr<RawData> data;
    EXPECT_NO_THROW(data = model.process_frame(image));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("head"), std::string::npos) << out;
    EXPECT_NE(out.find("face model glitch"), std::string::npos) << out;

    // What the failing module wrote before its error is merged; only its gestures are lost.
    EXPECT_EQ(data->get_bodyparts(), (Names{"Left", "head"}));
    EXPECT_EQ(click->held.size(), 1u);
    // Only head's gestures are lost; hand's pinch is still delivered.
    EXPECT_TRUE(nod->held.empty());

    fail = false;
    model.process_frame(image);
    // The failing module recovers on the next frame without being re-added.
    EXPECT_EQ(nod->held.size(), 1u);
}

TEST_F(ModelThreaded, ANonStandardWorkerErrorIsCaughtToo) {
    // An exception that is not a standard error type is still caught and printed with the module
    // name.
    head.script->after = [](RawData&, const cv::Mat&) { throw 42; };
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(model.process_frame(image));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("head"), std::string::npos);
    EXPECT_EQ(click->held.size(), 1u);
}

}  // namespace
}  // namespace vantor::model_threaded_test
