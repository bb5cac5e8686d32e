// A modality: gesture bookkeeping, change-driven gesture creation and the one-time set-up.
#include "core/module.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "support/core_fakes.hpp"

namespace vantor::module_test {
namespace {

using testing::FakeModality;
using testing::FakePosition;
using Names = std::unordered_set<std::string>;

// Fixture that drives one hand module directly, with no Model around it.
class ModuleTest : public ::testing::Test {
  protected:
    FakeModality hand{{"Left", "Right"}};
    std::shared_ptr<Module> module = hand.make_module();
    cv::Mat image = cv::Mat::zeros(4, 4, CV_8UC3);

    // Takes the caller's RawData so a test can inspect what the detector wrote into it.
    GestureSet frame(RawData& data) {
        return module->update_and_get_activated_gestures(data, image);
    }
    GestureSet frame() {
        RawData data;
        return frame(data);
    }
    // Keys each gesture as name/bodypart, so sets can be compared whatever order they come in.
    static Names names_of(const GestureSet& gestures) {
        Names names;
        for (const auto& g : gestures) names.insert(g->get_name() + "/" + g->get_bodypart_name());
        return names;
    }
};

TEST_F(ModuleTest, WithoutGesturesTheModuleDoesNoWork) {
    RawData data;
    hand.script->set("Left", "pinch", true);
    EXPECT_TRUE(frame(data).empty());
    // With no primitives in use, the detector is never called.
    EXPECT_EQ(hand.script->calls, 0);
    EXPECT_TRUE(data.get_bodyparts().empty());
}

TEST_F(ModuleTest, GestureIsCreatedOnAChangeOnlyAndPerBodyPart) {
    module->add_gesture("pinch", {{"pinch", true}});
    hand.script->set("Left", "pinch", true);
    EXPECT_EQ(names_of(frame()), Names{"pinch/Left"});
    EXPECT_TRUE(frame().empty());  // still held: not created again
    EXPECT_TRUE(frame().empty());

    hand.script->set("Right", "pinch", true);  // the other hand joins
    EXPECT_EQ(names_of(frame()), Names{"pinch/Right"});

    hand.script->set("Left", "pinch", false);
    hand.script->set("Right", "pinch", false);
    // Releasing the pinch is also a change, but a release creates no gesture.
    EXPECT_TRUE(frame().empty());
    hand.script->set("Left", "pinch", true);
    hand.script->set("Right", "pinch", true);
    auto both = frame();  // one factory, one gesture per tracker
    EXPECT_EQ(both.size(), 2u);
    EXPECT_EQ(names_of(both), (Names{"pinch/Left", "pinch/Right"}));
}

TEST_F(ModuleTest, DetectorWritesIntoTheFrameDataAndTrackersGetTheUsedNames) {
    module->add_gesture("pinch", {{"pinch", true}, {"open", false}});
    hand.script->set("Left", "pinch", true);
    hand.script->set("Left", "open", false);
    // extra is written by the detector but is not used by any gesture.
    hand.script->set("Left", "extra", true);
    RawData data;
    auto gestures = frame(data);
    EXPECT_EQ(hand.script->calls, 1);
    // The detector writes straight into the caller's data, including primitives no gesture uses.
    EXPECT_TRUE(data.get_landmark("Left", "extra").has_value());
    ASSERT_EQ(gestures.size(), 1u);
    auto gesture = *gestures.begin();
    ASSERT_TRUE(gesture->update());
    auto position = std::dynamic_pointer_cast<FakePosition>(gesture->get_last_position());
    ASSERT_NE(position, nullptr);
    // The position is built with exactly the primitives the module's gestures use, so extra is
    // left out.
    EXPECT_EQ(position->used(), (Names{"pinch", "open"}));
}

TEST_F(ModuleTest, SharedPrimitivesStayUntilTheirLastGestureGoes) {
    module->add_gesture("pinch", {{"pinch", true}, {"open", false}});
    module->add_gesture("grab", {{"open", false}});
    // open is shared with grab, so it stays in use after pinch is removed.
    module->remove_gesture("pinch");
    EXPECT_EQ(module->get_currently_used_primitives(), Names{"open"});

    // The getter returns a copy, so changing it leaves the module unchanged.
    auto copy = module->get_currently_used_primitives();
    copy.insert("x");
    EXPECT_EQ(module->get_currently_used_primitives(), Names{"open"});

    hand.script->set("Left", "open", false);
    EXPECT_EQ(names_of(frame()), Names{"grab/Left"});
    const int calls = hand.script->calls;

    module->remove_gesture("grab");  // last primitive: trackers reset, module inactive
    EXPECT_TRUE(module->get_currently_used_primitives().empty());
    EXPECT_TRUE(frame().empty());
    // The inactive module skips the detector: the call count is unchanged.
    EXPECT_EQ(hand.script->calls, calls);
}

TEST_F(ModuleTest, TrackersAreResetWhenTheLastGestureGoes) {
    module->add_gesture("grab", {{"open", false}});
    hand.script->set("Left", "open", false);
    auto gestures = frame();
    ASSERT_EQ(gestures.size(), 1u);
    auto grab = *gestures.begin();
    EXPECT_TRUE(grab->update());
    module->remove_gesture("grab");
    EXPECT_FALSE(grab->update());  // its tracker has no position any more
    // Re-added, the first frame counts every primitive as changed again.
    module->add_gesture("grab", {{"open", false}});
    EXPECT_EQ(names_of(frame()), Names{"grab/Left"});
}

TEST_F(ModuleTest, RemovingAnUnknownGestureFailsAndChangesNothing) {
    module->add_gesture("pinch", {{"pinch", true}});
    try {
        module->remove_gesture("wave");
        FAIL() << "no error";
    } catch (const KeyError& e) {
        // The KeyError message is the bare gesture name.
        EXPECT_STREQ(e.what(), "wave");
    }
    EXPECT_EQ(module->get_currently_used_primitives(), Names{"pinch"});
}

TEST_F(ModuleTest, ImpossibleAndEmptyRequirementSets) {
    // These requirements contradict each other and can never match, yet pinch still counts as a
    // used primitive only once.
    module->add_gesture("never", {{"pinch", true}, {"pinch", false}});
    EXPECT_EQ(module->get_currently_used_primitives(), Names{"pinch"});
    hand.script->set("Left", "pinch", true);
    EXPECT_TRUE(frame().empty());
    module->remove_gesture("never");

    module->add_gesture("empty", {});  // active, but never tried
    EXPECT_TRUE(frame().empty());
    // 2 = one detector call in the frame with "never", plus one in this frame. A gesture with no
    // requirements keeps the detector running but is never created.
    EXPECT_EQ(hand.script->calls, 2);
    module->remove_gesture("empty");
    EXPECT_TRUE(frame().empty());
    // With no gestures left, the detector stops again.
    EXPECT_EQ(hand.script->calls, 2);
}

TEST_F(ModuleTest, GestureAddedToARunningModuleWaitsForAChange) {
    module->add_gesture("pinch", {{"pinch", true}});
    hand.script->set("Left", "pinch", true);
    frame();
    module->add_gesture("also", {{"pinch", true}});
    // also arrives while pinch is already held, so nothing has changed and it is not created yet.
    EXPECT_TRUE(frame().empty());
    hand.script->set("Left", "pinch", false);
    frame();
    hand.script->set("Left", "pinch", true);
    // Release then press is a change, and both gestures are created together.
    EXPECT_EQ(names_of(frame()), (Names{"pinch/Left", "also/Left"}));
}

TEST(ModuleType, SetUpRunsOncePerTypeAndIsRetriedAfterAFailure) {
    int runs = 0;
    bool fail = true;
    FakeModality body({"body"}, [&] {
        ++runs;
        if (fail) throw RuntimeError("model missing");
    });
    FakeModality head({"head"});

    EXPECT_THROW(body.type->pre_initialize(), RuntimeError);
    EXPECT_FALSE(body.type->is_pre_initialized());
    EXPECT_THROW(body.make_module(), RuntimeError);  // construction retries it too
    // 2 = the explicit call plus the retry during module construction.
    EXPECT_EQ(runs, 2);

    fail = false;
    body.type->pre_initialize();
    body.type->pre_initialize();
    body.make_module();
    // 3 = the one successful run; the calls after it are skipped once set-up is done.
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(body.type->is_pre_initialized());
    // The set-up flag belongs to each type: head's type was never set up.
    EXPECT_FALSE(head.type->is_pre_initialized());
}

TEST(ModuleType, CalibrateHookIsOptional) {
    int calls = 0;
    ModuleType plain(ModuleSettings{});
    // A type with no calibrate hook just returns.
    plain.calibrate();
    ModuleSettings settings;
    settings.calibrate = [&] { ++calls; };
    ModuleType custom(std::move(settings));
    custom.calibrate();
    EXPECT_EQ(calls, 1);
}

TEST(ModuleType, AbstractDefaultsFailWithNotImplemented) {
    ModuleSettings defaults;
    defaults.tracker_names = {"eye"};
    ModuleType no_detector(std::move(defaults));
    // Building a module needs a landmark detector; the default one throws.
    EXPECT_THROW(Module{no_detector}, NotImplementedError);
    EXPECT_TRUE(no_detector.is_pre_initialized());  // set-up stays done

    testing::FakeModality fake({"eye"});
    ModuleSettings settings;
    settings.tracker_names = {"eye"};
    settings.landmark_detector_class = fake.type->settings().landmark_detector_class;
    settings.position_class = nullptr;  // an empty class means the abstract default
    ModuleType no_position(std::move(settings));
    Module module(no_position);
    cv::Mat image;
    RawData data;
    // With no gestures the module builds no position, so the abstract position default is never
    // reached.
    EXPECT_TRUE(module.update_and_get_activated_gestures(data, image).empty());
    module.add_gesture("look", {{"left", true}});
    // Once a primitive is used, the position factory runs and the abstract default throws.
    EXPECT_THROW(module.update_and_get_activated_gestures(data, image), NotImplementedError);
}

}  // namespace
}  // namespace vantor::module_test
