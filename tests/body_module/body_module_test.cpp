// The body modality: its one-time set-up (samples loaded once, retried after a failure) and
// the body gesture's announcement and queue bound.
#include "body_module/body_module.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "body_module/body_gesture.hpp"
#include "body_samples.hpp"
#include "core/errors.hpp"
#include "core/position_tracker.hpp"
#include "tools/config.hpp"

namespace vantor::body_module_test {
namespace {

TEST(BodyModule, TheSetUpLoadsTheSamplesOnceAndIsRetriedAfterAFailure) {
    // The set-up is shared by the whole process. Once an earlier test has done it, a first load
    // can no longer be watched.
    if (BodyModule::module_type().is_pre_initialized()) {
        GTEST_SKIP() << "the body module type was set up earlier in this process";
    }
    testing::SampleDataDir data;
    // "three" is not a number, so loading the samples fails with ValueError.
    data.write("no_equipment", "squat_down.csv", "squat_1,1,2,three\n");
    EXPECT_THROW(BodyModule(), ValueError);
    // A failed set-up is not marked as done and installs no classifier, so the next module object
    // tries again.
    EXPECT_FALSE(BodyModule::module_type().is_pre_initialized());
    EXPECT_EQ(BodyPosition::pose_classification(), nullptr);

    // One well-formed sample row lets the second attempt succeed.
    data.write("no_equipment", "squat_down.csv",
               testing::csv_row("squat_1", testing::to_array(testing::figure(1.0, 1.0))));
    BodyModule first;
    const auto classifier = BodyPosition::pose_classification();
    const auto smoother = BodyPosition::filtered_pose_classification();
    ASSERT_NE(classifier, nullptr);
    ASSERT_NE(smoother, nullptr);
    EXPECT_TRUE(BodyModule::module_type().is_pre_initialized());

    // A second module object (a later mode) reuses both: no reload, the smoother's history kept.
    data.write("no_equipment", "squat_down.csv", "broken now\n");
    BodyModule second;
    EXPECT_EQ(BodyPosition::pose_classification(), classifier);
    EXPECT_EQ(BodyPosition::filtered_pose_classification(), smoother);
}

TEST(BodyGesture, AnnouncesItselfAndReadsItsQueueBound) {
    testing::TempDataDir data;
    auto tracker = std::make_shared<PositionTracker>("body", position_factory_of<BodyPosition>());
    const auto checker = [](const std::shared_ptr<Position>&) { return true; };
    ::testing::internal::CaptureStdout();
    BodyGesture gesture("squat_state", checker, tracker);
    // The constructor prints its name to stdout, with two spaces after the colon.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "gesture type:  squat_state\n");
    EXPECT_EQ(gesture.get_name(), "squat_state");

    // Zero and a fraction are both rejected as queue bounds.
    for (const nlohmann::ordered_json& bad :
         {nlohmann::ordered_json(0), nlohmann::ordered_json(1.5)}) {
        const auto file = data.path() / "config.json";
        auto doc = nlohmann::ordered_json::parse(std::ifstream(file));
        doc["modules"]["body"]["gestures_max_pos_queue"] = bad;
        std::ofstream(file) << doc.dump(4);
        // The file was rewritten on disk, so the configuration must reload before the next gesture
        // reads the bound.
        Config::instance().reload();
        try {
            BodyGesture("x", checker, tracker);
            ADD_FAILURE() << bad.dump();
        } catch (const Error& e) {
            // The error text names the setting's path, so a user can find the bad entry.
            EXPECT_NE(std::string(e.what()).find("modules/body/gestures_max_pos_queue"),
                      std::string::npos);
        }
    }
}

}  // namespace
}  // namespace vantor::body_module_test
