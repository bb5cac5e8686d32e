// Extremity hit targets and exercise states of one frame.
#include "body_module/body_position.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "body_samples.hpp"
#include "core/errors.hpp"
#include "support/settings_override.hpp"
#include "tools/config.hpp"

namespace vantor::body_position_test {
namespace {

using Json = nlohmann::ordered_json;
using testing::body_map;
using testing::figure;
using testing::SampleDataDir;
using testing::to_array;

// One extremity trigger entry as the configuration stores it. Only the landmark and the
// coordinates matter to the hit test.
Json trigger(const std::string& landmark, Json coordinates) {
    return Json{{"landmark", landmark},
                {"coordinates", std::move(coordinates)},
                {"activated", true},
                {"action", "key_press"},
                {"key", "a"}};
}

// A single static embedder serves every sample. Each sample carries its class name twice and the
// embedding of its pose.
PoseSample sample(const std::string& class_name, const LandmarkArray& pose) {
    static const FullBodyPoseEmbedder embedder;
    return {class_name, pose, class_name, *embedder(pose)};
}

class BodyPositionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A single trigger "t" on the left wrist extremity at (100, 200) with radius 30. The
        // confidence threshold 7.0 sits exactly at the vote count set up below.
        testing::override_setting(dir.data(), "body_gestures/extremity_triggers",
                                  Json{{"t", trigger("left_wrist_extremity", {100, 200})}});
        testing::override_setting(dir.data(), "modules/body/extremity_circle_radius", 30);
        testing::override_setting(dir.data(), "modules/body/min_confidence_threshold", 7.0);
        // Drops the cached class state so that the settings just written are read.
        BodyPosition::reset_class_state_for_testing();
        // Seven samples of a lifted left leg and three standing ones: a lifted pose gets 7
        // votes for "walking_left" on the first call.
        std::vector<PoseSample> samples;
        for (int i = 0; i < 7; ++i)
            samples.push_back(sample("walking_left", to_array(figure(0.9))));
        for (int i = 0; i < 3; ++i) samples.push_back(sample("idle", to_array(figure())));
        classifier = std::make_shared<PoseClassification>(
            samples, std::vector<PoseSample>{sample("press", to_array(figure()))});
        // Tests inspect window_data to see whether a classification actually ran: it stays empty
        // when no pose was classified.
        smoother = std::make_shared<EMASmoothing>();
        BodyPosition::install_classification(classifier, smoother);
    }

    // Only the five extremities, the left wrist one at (x, y).
    static std::shared_ptr<LandmarkMap> wrist_at(double x, double y) {
        auto map = body_map(figure(), false);
        (*map)["left_wrist_extremity"] = std::vector<double>{x, y, 0.0};
        return map;
    }

    SampleDataDir dir;
    std::shared_ptr<PoseClassification> classifier;
    std::shared_ptr<EMASmoothing> smoother;
};

TEST_F(BodyPositionTest, ATargetIsTheSquareAroundItsTruncatedPoint) {
    struct Case {
        double cx, cy, r, lx, ly;
        bool hit;
    };
    const Case cases[] = {
        {100, 200, 30, 70, 170, true},      {100, 200, 30, 130, 230, true},
        {100, 200, 30, 69, 200, false},     {100, 200, 30, 131, 200, false},
        {100, 200, 30, 130.9, 230.9, true}, {100, 200, 30, 129, 229, true},  // a corner
        {100.9, 200, 30, 130.9, 200, true}, {100.9, 200, 30, 131, 200, false},
        {30, 200, 30, -0.7, 200, true},     {31, 200, 30, -0.7, 200, false},
        {100, 200, 30.5, 70, 200, true},    {100, 200, 30.5, 69.9, 200, false},
        {100, 200, 30.5, 130.9, 200, true}, {100, 200, 30.5, 131, 200, false},
    };
    for (const auto& c : cases) {
        // Adding under key "t" replaces the trigger in memory. Each case then builds a new
        // position, which reads the new centre and radius.
        Config::instance().get_editor().add("body_gestures/extremity_triggers",
                                            trigger("left_wrist_extremity", {c.cx, c.cy}), "t");
        Config::instance().get_editor().update("modules/body/extremity_circle_radius", c.r);
        const BodyPosition position(wrist_at(c.lx, c.ly), PrimitiveNames{"t"});
        EXPECT_EQ(position.get_primitive("t"), c.hit)
            << "centre " << c.cx << "," << c.cy << " r " << c.r << " at " << c.lx << "," << c.ly;
    }
}

TEST_F(BodyPositionTest, OnlyUsedTriggersAreComputed) {
    // "t" is not in the used set, so it is never computed, even though the wrist sits on its
    // centre.
    const BodyPosition unused(wrist_at(100, 200), PrimitiveNames{"other"});
    EXPECT_EQ(unused.get_primitive("t"), std::nullopt);
    EXPECT_EQ(unused.get_primitives_names(), PrimitiveNames{"other"});
}

TEST_F(BodyPositionTest, NoBodyDataComputesNothing) {
    // A null map and an empty map are handled alike. The requested names are still reported, but
    // none gets a value.
    for (const auto& data : {std::shared_ptr<LandmarkMap>(), std::make_shared<LandmarkMap>()}) {
        const BodyPosition position(data, PrimitiveNames{"t", "walking_left"});
        EXPECT_EQ(position.get_primitive("t"), std::nullopt);
        EXPECT_EQ(position.get_primitive("walking_left"), std::nullopt);
        EXPECT_EQ(position.get_primitives_names(), (PrimitiveNames{"t", "walking_left"}));
    }
    // No pose reached the classifier, so the smoother saw no frame.
    EXPECT_TRUE(smoother->window_data.empty());
}

TEST_F(BodyPositionTest, WithoutAUsedSetTheLoadTimeNamesAreUsed) {
    testing::override_setting(dir.data(), "body_gestures/exercises/no_equipment",
                              Json{{"walking", Json::object()}, {"squat", Json::object()}});
    // The exercise list is read when the class state is taken, so the state must be reset and the
    // classification installed again.
    BodyPosition::reset_class_state_for_testing();
    BodyPosition::install_classification(classifier, smoother);
    const PrimitiveNames load_time = {"t", "walking", "squat", "idle"};
    EXPECT_EQ(BodyPosition(nullptr).get_primitives_names(), load_time);

    // A mode changed at run time: the names stay, the computed states follow the new mode.
    Config::instance().get_editor().update("modules/body/mode", "equipment");
    const BodyPosition position(body_map(figure(0.9)));
    EXPECT_EQ(position.get_primitives_names(), load_time);
    EXPECT_EQ(position.get_primitive("press"), std::nullopt);  // "press" is not in the used set
    // The classifier ran for the new mode and gave no votes, and the smoother recorded that empty
    // result.
    EXPECT_EQ(smoother->window_data.front(), (VoteMap{}));
}

TEST_F(BodyPositionTest, BadTriggerEntriesFailTheSnapshotNamingTheKey) {
    struct Case {
        Json entry;
        std::string key;
    };
    // The cases cover an unknown landmark, a missing one, one or three coordinates, a non-number,
    // an object instead of coordinates, and an entry that is not an object. Each error names the
    // full key path.
    const Case cases[] = {
        {trigger("left_elbow_extremity", {1, 2}), "body_gestures/extremity_triggers/bad/landmark"},
        {Json{{"coordinates", {1, 2}}}, "body_gestures/extremity_triggers/bad/landmark"},
        {trigger("nose", {1}), "body_gestures/extremity_triggers/bad/coordinates"},
        {trigger("nose", {1, 2, 3}), "body_gestures/extremity_triggers/bad/coordinates"},
        {trigger("nose", {1, "2"}), "body_gestures/extremity_triggers/bad/coordinates"},
        {trigger("nose", Json::object()), "body_gestures/extremity_triggers/bad/coordinates"},
        {Json::array(), "body_gestures/extremity_triggers/bad\""},
    };
    for (const auto& c : cases) {
        testing::override_setting(dir.data(), "body_gestures/extremity_triggers",
                                  Json{{"t", trigger("nose", {1, 2})}, {"bad", c.entry}});
        // Forces a fresh snapshot, so the bad table is read again for every case.
        BodyPosition::reset_class_state_for_testing();
        try {
            (void)BodyPosition::class_state();
            ADD_FAILURE() << c.entry.dump();
        } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
        }
        // A failed snapshot is taken again once the table is mended.
        Config::instance().get_editor().add("body_gestures/extremity_triggers",
                                            trigger("right_knee", {3, 4}), "bad");
        // The snapshot now succeeds and keeps the table's key order.
        EXPECT_EQ(BodyPosition::class_state()->extremity_names,
                  (std::vector<std::string>{"t", "bad"}));
    }
}

TEST_F(BodyPositionTest, ATriggerRemovedOrSpoiltAtRunTimeWarnsOnceAndGetsNoPrimitive) {
    (void)BodyPosition::class_state();
    // Three coordinates spoil "t" after the snapshot was taken. Each frame then rereads the entry
    // and gives no primitive.
    Config::instance().get_editor().add("body_gestures/extremity_triggers",
                                        trigger("left_wrist_extremity", {100, 200, 5}), "t");
    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(BodyPosition(wrist_at(100, 200), PrimitiveNames{"t"}).get_primitive("t"),
                  std::nullopt);
    }
    // Replacing the whole table removes "t". The warning still appears only once, as find and
    // rfind agree.
    Config::instance().get_editor().add("body_gestures", Json::object(), "extremity_triggers");
    EXPECT_EQ(BodyPosition(wrist_at(100, 200), PrimitiveNames{"t"}).get_primitive("t"),
              std::nullopt);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("extremity trigger t"), std::string::npos) << out;
    EXPECT_EQ(out.find("extremity trigger t"), out.rfind("extremity trigger t")) << out;

    // Values changed in memory reach the next frame.
    Config::instance().get_editor().add("body_gestures/extremity_triggers",
                                        trigger("nose_extremity", {10, 10}), "t");
    // The nose extremity at (12, 9) lies within 30 of (10, 10) on both axes.
    auto map = wrist_at(100, 200);
    (*map)["nose_extremity"] = std::vector<double>{12, 9, 0};
    EXPECT_EQ(BodyPosition(map, PrimitiveNames{"t"}).get_primitive("t"), true);
}

TEST_F(BodyPositionTest, ALandmarkMissingFromTheFrameOrNotFiniteGivesNoPrimitive) {
    testing::override_setting(dir.data(), "body_gestures/extremity_triggers",
                              Json{{"knee", trigger("left_knee", {100, 200})},
                                   {"t", trigger("left_wrist_extremity", {100, 200})}});
    BodyPosition::reset_class_state_for_testing();
    BodyPosition::install_classification(classifier, smoother);
    // The map holds only the extremities, so the knee trigger has nothing to test and gives no
    // answer instead of false.
    const BodyPosition five(wrist_at(100, 200), PrimitiveNames{"knee", "t"});
    EXPECT_EQ(five.get_primitive("knee"), std::nullopt);
    EXPECT_EQ(five.get_primitive("t"), true);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const BodyPosition bad(wrist_at(nan, 200), PrimitiveNames{"t"});
    EXPECT_EQ(bad.get_primitive("t"), std::nullopt);
    // NaN and 1e300 both give no answer rather than a hit or a miss.
    const BodyPosition huge(wrist_at(1e300, 200), PrimitiveNames{"t"});
    EXPECT_EQ(huge.get_primitive("t"), std::nullopt);
}

TEST_F(BodyPositionTest, ExerciseStatesNeedThe33PoseLandmarksAndAScoreAboveTheThreshold) {
    auto lifted = body_map(figure(0.9));
    auto short_map = std::make_shared<LandmarkMap>();
    // Copies the first 32 entries in map order, leaving one pose landmark out.
    for (std::size_t i = 0; i < 32; ++i) {
        const auto& [name, coordinates] = lifted->begin()[static_cast<std::ptrdiff_t>(i)];
        (*short_map)[name] = coordinates;
    }
    const BodyPosition few(short_map, PrimitiveNames{"walking_left"});
    EXPECT_EQ(few.get_primitive("walking_left"), std::nullopt);
    EXPECT_TRUE(smoother->window_data.empty());
    EXPECT_EQ(few.get_primitives_names(), PrimitiveNames{"walking_left"});

    // 7 votes against a threshold of 7: not above it.
    const BodyPosition at(lifted, PrimitiveNames{"walking_left", "squat"});
    EXPECT_EQ(at.get_primitive("walking_left"), false);
    EXPECT_EQ(at.get_primitive("idle"), false);
    EXPECT_EQ(at.get_primitive("squat"), std::nullopt);  // no score, no answer
    // The classifier's other class, "idle", is added to the names after the requested ones.
    EXPECT_EQ(at.get_primitives_names(), (PrimitiveNames{"walking_left", "squat", "idle"}));
    // The 33 pose rows followed by the 5 extremity rows.
    EXPECT_EQ(at.landmark_array().size(), 38U);

    // At 6.99 the same 7 votes pass. The smoother has now seen two frames.
    Config::instance().get_editor().update("modules/body/min_confidence_threshold", 6.99);
    const BodyPosition above(lifted, PrimitiveNames{"walking_left"});
    EXPECT_EQ(above.get_primitive("walking_left"), true);
    EXPECT_EQ(smoother->window_data.size(), 2U);
}

TEST_F(BodyPositionTest, The38RowsClassifyLikeThe33PoseRows) {
    const BodyPosition position(body_map(figure(0.9)), PrimitiveNames{"walking_left"});
    const auto& rows = position.landmark_array();
    ASSERT_EQ(rows.size(), 38U);
    const LandmarkArray pose(rows.begin(), rows.begin() + 33);
    // Rows 33 to 37 are the extremities. Each copies its source row: nose 0, right wrist 16, left
    // ankle 27.
    EXPECT_EQ(rows[33], rows[0]);
    EXPECT_EQ(rows[34], rows[16]);
    EXPECT_EQ(rows[37], rows[27]);
    const FullBodyPoseEmbedder embedder;
    // The embedder gives the same result for 38 rows as for the first 33, so the extremity rows do
    // not change the classification.
    EXPECT_EQ(*embedder(rows), *embedder(pose));
}

TEST_F(BodyPositionTest, AnUnusablePoseLeavesTheSmootherAlone) {
    auto map = body_map(figure(0.9));
    (*map)["left_knee"] = std::vector<double>{std::numeric_limits<double>::infinity(), 1, 0};
    const BodyPosition nonfinite(map, PrimitiveNames{"walking_left", "t"});
    EXPECT_EQ(nonfinite.get_primitive("walking_left"), std::nullopt);
    EXPECT_TRUE(smoother->window_data.empty());

    auto flat = std::make_shared<LandmarkMap>();
    for (const auto& name : BodyPosition::body_landmark_names()) {
        (*flat)[name] = std::vector<double>{5, 5, 0};
    }
    // All landmarks at one point give no exercise state and leave the smoother untouched.
    const BodyPosition zero(flat, PrimitiveNames{"walking_left"});
    EXPECT_EQ(zero.get_primitive("walking_left"), std::nullopt);
    EXPECT_TRUE(smoother->window_data.empty());
}

TEST_F(BodyPositionTest, MissingSettingsAndAMissingClassifierAreErrors) {
    BodyPosition::install_classification(nullptr, nullptr);
    // The missing classifier is reported only when a full pose needs classifying. An
    // extremities-only map still works.
    EXPECT_THROW((void)BodyPosition(body_map(figure()), PrimitiveNames{}), RuntimeError);
    EXPECT_NO_THROW(
        (void)BodyPosition(wrist_at(1, 1), PrimitiveNames{}));  // no pose: no classifier

    testing::override_setting(dir.data(), "modules/body/min_confidence_threshold", nullptr);
    // Without the threshold even an extremities-only map fails with KeyError. A null map never
    // reaches the setting.
    EXPECT_THROW((void)BodyPosition(wrist_at(1, 1), PrimitiveNames{}), KeyError);
    EXPECT_NO_THROW((void)BodyPosition(nullptr, PrimitiveNames{}));
}

TEST_F(BodyPositionTest, GetLandmarkStaysTheBasesAbstractOperation) {
    const BodyPosition position(wrist_at(1, 1), PrimitiveNames{});
    // BodyPosition does not supply get_landmark, so the call reaches the base's
    // NotImplementedError.
    EXPECT_THROW((void)position.get_landmark("nose"), NotImplementedError);
}

}  // namespace
}  // namespace vantor::body_position_test
