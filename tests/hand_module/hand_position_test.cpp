// Hand primitives and landmark queries from synthetic hands.
#include "hand_module/hand_position.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "gesture_event_handlers/handler_test_support.hpp"

namespace vantor::hand_position_test {
namespace {

using Hand = std::map<std::string, std::vector<double>>;

// An open right hand seen from the front, fingers up (image y grows downwards).
Hand open_palm() {
    // palm_normal lies 0.1 in front of palm_center (negative z), which makes palm_facing_camera
    // true for this hand.
    return {
        {"wrist", {0.5, 0.9, 0.0}},          {"palm_center", {0.5, 0.7, 0.0}},
        {"palm_normal", {0.5, 0.7, -0.1}},   {"thumb_base", {0.4, 0.8, 0.0}},
        {"thumb_upperj", {0.33, 0.72, 0.0}}, {"thumb_tip", {0.28, 0.66, 0.0}},
        {"index_base", {0.44, 0.6, 0.0}},    {"index_upperj", {0.43, 0.5, 0.0}},
        {"index_tip", {0.40, 0.40, 0.0}},    {"middle_base", {0.5, 0.58, 0.0}},
        {"middle_upperj", {0.5, 0.47, 0.0}}, {"middle_tip", {0.5, 0.36, 0.0}},
        {"ring_base", {0.56, 0.6, 0.0}},     {"ring_upperj", {0.57, 0.5, 0.0}},
        {"ring_tip", {0.58, 0.41, 0.0}},     {"pinky_base", {0.61, 0.63, 0.0}},
        {"pinky_upperj", {0.63, 0.55, 0.0}}, {"pinky_tip", {0.65, 0.48, 0.0}},
    };
}

// Takes the hand by value, so overriding or adding landmarks never alters what open_palm returns.
Hand with(Hand hand, const Hand& changes) {
    for (const auto& [name, xyz] : changes) hand[name] = xyz;
    return hand;
}

// Builds the shared LandmarkMap that the HandPosition constructor takes.
std::shared_ptr<const LandmarkMap> to_map(const Hand& hand) {
    auto map = std::make_shared<LandmarkMap>();
    for (const auto& [name, xyz] : hand) (*map)[name] = xyz;
    return map;
}

// Settings changed through the handler tests' data helper.
class HandPositionTest : public ::testing::Test {
  protected:
    // Writes one setting through the handler tests' data helper; positions built afterwards in the
    // test see the new value.
    void set(const std::string& path, const nlohmann::ordered_json& value) {
        data_.set(path, value);
    }

    // Owns the temporary data directory whose config.json MissingSettingFailsEvenWithoutLandmarks
    // edits directly.
    testing::HandlerData data_;
};

// A named hand and the primitives checked on it; primitives left out of expected are not checked.
struct PrimitiveCase {
    std::string label;
    Hand hand;
    std::map<std::string, bool> expected;
};

// Both sensitivities are set before any position in this test is built.
TEST_F(HandPositionTest, PrimitivesOfSyntheticHands) {
    set("modules/hand/position_pinch_sensitivity", 0.1);
    set("modules/hand/position_scissor_sensitivity", 0.1);
    // In the index pinch case the index tip's y of 0.665 lies just below the thumb tip's 0.66, and
    // hand_closed turns true; at an equal 0.66 it stays false. Ties decide the equality cases: a
    // tip √0.125 from the wrist, like its joint, counts as pulled down, and a tip 0.25 from the
    // base, like its joint, is not stretched. A palm normal level with the centre in z, or behind
    // it, does not face the camera. An index tip 0.5 deep over the thumb tip is not pinched.
    const std::vector<PrimitiveCase> cases = {
        {"open palm",
         open_palm(),
         {{"palm_facing_camera", true}, {"hand_closed", false},    {"index_pulldown", false},
          {"middle_pulldown", false},   {"ring_pulldown", false},  {"index_scissor", false},
          {"thumb_scissor", false},     {"thumb_folded", false},   {"index_folded", false},
          {"middle_folded", false},     {"ring_folded", false},    {"pinky_folded", false},
          {"thumb_stretched", true},    {"index_stretched", true}, {"middle_stretched", true},
          {"ring_stretched", true},     {"pinky_stretched", true}, {"thumb_pinched", true},
          {"index_pinched", false},     {"middle_pinched", false}, {"ring_pinched", false},
          {"pinky_pinched", false}}},
        {"palm away from the camera",
         with(open_palm(), {{"palm_normal", {0.5, 0.7, 0.1}}}),
         {{"palm_facing_camera", false}}},
        {"index pinch, index tip just below the thumb tip",
         with(open_palm(), {{"index_tip", {0.30, 0.665, 0.0}}}),
         {{"index_pinched", true}, {"middle_pinched", false}, {"hand_closed", true}}},
        {"middle pinch",
         with(open_palm(), {{"middle_tip", {0.29, 0.67, 0.01}}}),
         {{"middle_pinched", true}, {"index_pinched", false}}},
        {"index and middle tips together",
         with(open_palm(), {{"index_tip", {0.47, 0.36, 0.0}}}),
         {{"index_scissor", true}, {"thumb_scissor", false}}},
        {"thumb tip on the index base",
         with(open_palm(), {{"thumb_tip", {0.45, 0.62, 0.0}}}),
         {{"thumb_scissor", true}}},
        {"fist: every tip near the palm centre",
         with(open_palm(), {{"thumb_tip", {0.46, 0.72, 0.0}},
                            {"index_tip", {0.46, 0.66, 0.0}},
                            {"middle_tip", {0.5, 0.64, 0.0}},
                            {"ring_tip", {0.54, 0.66, 0.0}},
                            {"pinky_tip", {0.58, 0.68, 0.0}}}),
         {{"thumb_folded", true},
          {"index_folded", true},
          {"middle_folded", true},
          {"ring_folded", true},
          {"pinky_folded", true},
          {"thumb_stretched", false},
          {"index_stretched", false},
          {"middle_stretched", false},
          {"ring_stretched", false},
          {"pinky_stretched", false},
          {"index_pulldown", true},
          {"middle_pulldown", true},
          {"ring_pulldown", true}}},
        // Farther from the palm centre than its base (0.117) but within 1.1 times the
        // index-pinky base distance (0.19): still folded.
        {"tip beyond the base but within the fold threshold",
         with(open_palm(), {{"index_tip", {0.35, 0.7, 0.0}}}),
         {{"index_folded", true}}},
        // Exactly representable coordinates so that the equal distances are exactly equal.
        {"tip as far from the wrist as its joint",
         with(open_palm(), {{"wrist", {0.5, 0.75, 0.0}},
                            {"index_upperj", {0.25, 0.5, 0.0}},
                            {"index_tip", {0.75, 0.5, 0.0}}}),
         {{"index_pulldown", true}}},
        {"tip as far from the base as its joint",
         with(open_palm(), {{"index_base", {0.5, 0.5, 0.0}},
                            {"index_upperj", {0.5, 0.25, 0.0}},
                            {"index_tip", {0.75, 0.5, 0.0}}}),
         {{"index_stretched", false}}},
        {"thumb tip as far from the palm centre as its joint",
         with(open_palm(), {{"palm_center", {0.5, 0.5, 0.0}},
                            {"thumb_upperj", {0.25, 0.5, 0.0}},
                            {"thumb_tip", {0.5, 0.25, 0.0}}}),
         {{"thumb_stretched", false}}},
        {"index and thumb tips at one height",
         with(open_palm(), {{"index_tip", {0.40, 0.66, 0.0}}}),
         {{"hand_closed", false}}},
        {"palm normal level with the palm centre",
         with(open_palm(), {{"palm_normal", {0.6, 0.6, 0.0}}}),
         {{"palm_facing_camera", false}}},
        {"depth counts in distances",
         with(open_palm(), {{"index_tip", {0.28, 0.66, 0.5}}}),
         {{"index_pinched", false}}},
        // No palm scale: every ratio test fails, even the thumb against itself.
        {"degenerate palm",
         with(open_palm(), {{"wrist", {0.5, 0.6, 0.0}},
                            {"index_base", {0.5, 0.6, 0.0}},
                            {"pinky_base", {0.5, 0.6, 0.0}},
                            {"index_tip", {0.28, 0.66, 0.0}}}),
         {{"thumb_pinched", false},
          {"index_pinched", false},
          {"index_scissor", false},
          {"thumb_scissor", false}}},
    };
    // Each case checks only the primitives it lists, on a position built from its own map; a
    // mismatch reports the case label and the primitive.
    for (const auto& c : cases) {
        const HandPosition position(to_map(c.hand));
        for (const auto& [name, state] : c.expected) {
            EXPECT_EQ(position.get_primitive(name), std::optional<bool>(state))
                << c.label << ": " << name;
        }
    }
}

// thumb_pinched measures the thumb tip against itself, a distance of 0, so only the sensitivity
// decides. 0.1 gives true, while 0 and −1 give false, so 0 against 0 does not pass.
TEST_F(HandPositionTest, ThumbPinchFollowsOnlyTheSensitivity) {
    const std::vector<std::pair<double, bool>> cases = {{0.1, true}, {0.0, false}, {-1.0, false}};
    for (const auto& [sensitivity, expected] : cases) {
        set("modules/hand/position_pinch_sensitivity", sensitivity);
        const HandPosition position(to_map(open_palm()));
        EXPECT_EQ(position.get_primitive("thumb_pinched"), std::optional<bool>(expected))
            << sensitivity;
    }
}

// position_threshold_distance is varied from 0 to 100 on a hand with a folded index. Every
// primitive must read as it did at the first value, so this setting reaches no primitive.
TEST_F(HandPositionTest, ConfiguredThresholdDistanceChangesNothing) {
    std::vector<std::optional<bool>> reference;
    for (double threshold : {0.0, 0.1, 100.0}) {
        set("modules/hand/position_threshold_distance", threshold);
        const HandPosition position(to_map(with(open_palm(), {{"index_tip", {0.35, 0.7, 0.0}}})));
        std::vector<std::optional<bool>> states;
        for (const auto& name : HandPosition::primitive_names()) {
            states.push_back(position.get_primitive(name));
        }
        if (reference.empty()) reference = states;
        EXPECT_EQ(states, reference) << threshold;
    }
}

// Without landmarks the used set is kept exactly as given, unknown names included. Every query,
// even one for an unknown primitive, returns no value instead of throwing.
TEST_F(HandPositionTest, WithoutLandmarksEveryQueryHasNoValue) {
    const PrimitiveNames used = {"index_pinched", "not_a_primitive"};
    const HandPosition position(nullptr, used);
    EXPECT_EQ(position.get_primitives_names(), used);
    for (const std::string name : {"index_pinched", "hand_closed", "not_a_primitive"}) {
        EXPECT_EQ(position.get_primitive(name), std::nullopt) << name;
    }
    EXPECT_EQ(position.get_landmark("wrist"), std::nullopt);
    EXPECT_EQ(position.get_palm_height(), std::nullopt);
    EXPECT_EQ(position.get_finger_tilted_left("index"), std::nullopt);
    EXPECT_EQ(position.get_finger_tilted_right("index"), std::nullopt);
}

// With landmarks, an unknown primitive throws RuntimeError in two places: at construction when it
// is in the used set, and on a later query. The message is compared verbatim, so its wording must
// stay exactly as written.
TEST_F(HandPositionTest, UnknownPrimitiveWithLandmarksIsAnError) {
    const std::string message =
        "Attempth to calculate an invalid primitive for the Hand mosule: thumbs_up";
    try {
        HandPosition position(to_map(open_palm()), PrimitiveNames{"index_folded", "thumbs_up"});
        FAIL() << "built a position with an unknown primitive";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    const HandPosition position(to_map(open_palm()), PrimitiveNames{});
    try {
        position.get_primitive("thumbs_up");
        FAIL() << "answered an unknown primitive";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// An empty used set reports no names but still answers queries. The default set is all 22
// primitive_names, in their order.
TEST_F(HandPositionTest, UsedSetFixesTheReportedNames) {
    const HandPosition none(to_map(open_palm()), PrimitiveNames{});
    EXPECT_TRUE(none.get_primitives_names().empty());
    // Computed on demand, but never reported.
    EXPECT_EQ(none.get_primitive("index_stretched"), std::optional<bool>(true));
    EXPECT_TRUE(none.get_primitives_names().empty());

    const HandPosition all(to_map(open_palm()));
    const auto& names = HandPosition::primitive_names();
    ASSERT_EQ(names.size(), 22u);
    EXPECT_EQ(names.front(), "palm_facing_camera");
    EXPECT_EQ(names[5], "index_scissor");
    EXPECT_EQ(names.back(), "pinky_pinched");
    EXPECT_EQ(all.get_primitives_names(), PrimitiveNames(names.begin(), names.end()));
}

// With one sensitivity removed from config.json, construction throws KeyError even without
// landmarks, so the settings are read whether or not a landmark map is given.
TEST_F(HandPositionTest, MissingSettingFailsEvenWithoutLandmarks) {
    const auto file = data_.path() / "config.json";
    nlohmann::ordered_json config;
    std::ifstream(file) >> config;
    config["modules"]["hand"].erase("position_scissor_sensitivity");
    std::ofstream(file) << config.dump(4);
    // The edited file is reloaded so that the position built below reads the config without the
    // key.
    Config::instance().reload();
    try {
        HandPosition position(nullptr);
        FAIL() << "built a position without its settings";
    } catch (const KeyError& e) {
        EXPECT_EQ(std::string(e.what()), "JSON path does not exist");
    }
}

// get_landmark returns no value for an unknown name, while get_landmarks_distance throws KeyError
// for one.
TEST_F(HandPositionTest, LandmarkQueries) {
    const HandPosition position(
        to_map(with(open_palm(), {{"wrist", {0.5, 0.9, 0.0}}, {"middle_base", {0.5, 0.5, 0.3}}})));
    EXPECT_EQ(position.get_landmark("middle_base"), (std::vector<double>{0.5, 0.5, 0.3}));
    EXPECT_EQ(position.get_landmark("elbow"), std::nullopt);
    // Over x, y and z as stored: a 0.4 by 0.3 right triangle.
    ASSERT_TRUE(position.get_palm_height());
    EXPECT_NEAR(*position.get_palm_height(), 0.5, 1e-12);
    EXPECT_NEAR(position.get_landmarks_distance("wrist", "middle_base"), 0.5, 1e-12);
    EXPECT_THROW(position.get_landmarks_distance("wrist", "elbow"), KeyError);

    // The palm scalar is the perimeter of the triangle formed by the wrist and the index and pinky
    // knuckles: sides 3, 5 and 4.
    const HandPosition triangle(to_map(with(open_palm(), {{"wrist", {0.0, 0.0, 0.0}},
                                                          {"index_base", {3.0, 0.0, 0.0}},
                                                          {"pinky_base", {3.0, 4.0, 0.0}}})));
    EXPECT_NEAR(triangle.get_palm_scalar(), 3.0 + 5.0 + 4.0, 1e-12);
}

// An index tip at x 0.4 counts as tilted left, and tips at 0.5 and 0.6 do not. Tilted right is the
// negation in each case, and an unknown finger name gives no value either way.
TEST_F(HandPositionTest, FingerTilt) {
    struct Case {
        double tip_x;
        std::optional<bool> left;
    };
    for (const auto& c : std::vector<Case>{{0.4, true}, {0.5, false}, {0.6, false}}) {
        const HandPosition position(
            to_map(with(open_palm(), {{"index_tip", {c.tip_x, 0.4, 0.0}}})));
        EXPECT_EQ(position.get_finger_tilted_left("index"), c.left) << c.tip_x;
        EXPECT_EQ(position.get_finger_tilted_right("index"), std::optional<bool>(!*c.left))
            << c.tip_x;
    }
    const HandPosition position(to_map(open_palm()));
    EXPECT_EQ(position.get_finger_tilted_left("sixth"), std::nullopt);
    EXPECT_EQ(position.get_finger_tilted_right("sixth"), std::nullopt);
}

// dist works on vectors of any equal length: 3 from (1, 2, 2) in three dimensions and 5 for the
// 3-4 pair in two. It throws ValueError when the lengths differ.
TEST(HandDistance, EuclideanOverAllComponents) {
    EXPECT_DOUBLE_EQ(dist({1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}), 0.0);
    EXPECT_DOUBLE_EQ(dist({0.0, 0.0, 0.0}, {1.0, 2.0, 2.0}), 3.0);
    EXPECT_DOUBLE_EQ(dist({3.0, 0.0}, {0.0, 4.0}), 5.0);
    EXPECT_THROW(dist({0.0, 0.0}, {0.0, 0.0, 0.0}), ValueError);
}

}  // namespace
}  // namespace vantor::hand_position_test
