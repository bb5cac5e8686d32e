// The hand modality end to end on the real models, and the hand gesture's queue bound.
#include "hand_module/hand_module.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "core/errors.hpp"
#include "inference/model_files.hpp"
#include "support/fixture_files.hpp"
#include "support/settings_override.hpp"
#include "support/temp_data.hpp"

namespace vantor::hand_module_test {
namespace {

using vantor::testing::hand_asset;

// The module type declares the Left and Right trackers and asks for neither pre-initialization nor
// calibration.
TEST(HandModule, DeclaresTheHandModality) {
    const auto& s = HandModule::module_type().settings();
    EXPECT_EQ(s.tracker_names, (std::vector<std::string>{"Left", "Right"}));
    EXPECT_FALSE(s.do_pre_initialization);
    EXPECT_FALSE(s.calibrate);
}

TEST(HandModule, PointingHandInAPhotoMakesAGesture) {
    VANTOR_REQUIRE_FIXTURE(vantor::testing::mediapipe_model("palm_detection_full"));
    VANTOR_REQUIRE_FIXTURE(vantor::testing::mediapipe_model("hand_landmark_full"));
    VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
    testing::TempDataDir data;
    HandModule module;
    // The photo's index finger points up; the other fingers are curled.
    module.add_gesture("point", {{"index_stretched", true}, {"middle_folded", true}});
    module.add_gesture("open", {{"index_stretched", true}, {"middle_stretched", true}});
    cv::Mat frame = cv::imread(hand_asset("nocurl.jpg").string(), cv::IMREAD_COLOR);
    RawData raw;
    // The module writes the detected landmarks into raw and returns the gestures activated in this
    // frame.
    const auto gestures = module.update_and_get_activated_gestures(raw, frame);
    ASSERT_EQ(gestures.size(), 1u);
    const auto& gesture = *gestures.begin();
    EXPECT_EQ(gesture->get_name(), "point");
    // The gesture is bound to the Left tracker, matching the label the detector gives this photo.
    EXPECT_EQ(gesture->get_bodypart_name(), "Left");
    EXPECT_TRUE(gesture->update());

    // An empty frame: the hand is gone.
    cv::Mat empty(frame.size(), CV_8UC3, cv::Scalar(90, 100, 110));
    // A frame of one flat colour: no hand is found, raw gets no body parts, and the earlier
    // gesture's update turns false.
    RawData none;
    EXPECT_TRUE(module.update_and_get_activated_gestures(none, empty).empty());
    EXPECT_TRUE(none.get_bodyparts().empty());
    EXPECT_FALSE(gesture->update());
}

TEST(HandGesture, KeepsTheConfiguredNumberOfPositions) {
    testing::TempDataDir data;
    auto tracker = std::make_shared<PositionTracker>("Right", position_factory_of<HandPosition>());
    // Every position counts as held, so each update adds to both the stored and the held count.
    const auto always = [](const std::shared_ptr<Position>&) { return true; };

    testing::override_setting(data, "modules/hand/gestures_max_pos_queue", 2);
    HandGesture two("g", always, tracker);
    // Read at creation: a later change leaves this gesture alone.
    testing::override_setting(data, "modules/hand/gestures_max_pos_queue", 1);
    HandGesture one("g", always, tracker);
    for (int i = 0; i < 4; ++i) {
        two.update();
        one.update();
    }
    // After four updates the stored positions stop at each gesture's bound, while the held count
    // reaches all four.
    EXPECT_EQ(two.get_frames_stored(), 2);
    EXPECT_EQ(one.get_frames_stored(), 1);
    EXPECT_EQ(two.get_frames_held(), 4);

    // Out of range is a ValueError, a value of the wrong kind a TypeError; both name the key.
    const std::pair<nlohmann::ordered_json, bool> bad_values[] = {
        {0, false}, {-3, false}, {2.5, true}, {"5", true}};
    // 0 and −3 are out of range and must throw an Error that is not a TypeError. 2.5 and "5" must
    // throw a TypeError. Every message must contain the key path.
    for (const auto& [bad, wrong_kind] : bad_values) {
        SCOPED_TRACE(bad.dump());
        testing::override_setting(data, "modules/hand/gestures_max_pos_queue", bad);
        try {
            HandGesture g("g", always, tracker);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(dynamic_cast<const TypeError*>(&e) != nullptr, wrong_kind);
            EXPECT_NE(std::string(e.what()).find("modules/hand/gestures_max_pos_queue"),
                      std::string::npos)
                << e.what();
        }
    }
    // A null value counts as a missing key and throws KeyError.
    testing::override_setting(data, "modules/hand/gestures_max_pos_queue", nullptr);
    EXPECT_THROW(HandGesture("g", always, tracker), KeyError);
}

}  // namespace
}  // namespace vantor::hand_module_test
