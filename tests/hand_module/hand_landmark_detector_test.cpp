// The hand landmark detector: what it writes per hand (with scripted tracker output where a
// photo cannot show the case) and what it finds in real photos.
#include "hand_module/hand_landmark_detector.hpp"

#include <gtest/gtest.h>

#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "hand_module/hand_position.hpp"
#include "inference/model_files.hpp"
#include "support/fixture_files.hpp"
#include "support/settings_override.hpp"
#include "support/temp_data.hpp"

namespace vantor::hand_landmark_detector_test {
namespace {

using mediapipe::Landmark;
using mediapipe::TrackedHand;
using vantor::testing::hand_asset;

// The 18 names in the order the detector writes them: sixteen model landmarks, then the derived
// palm_center and palm_normal. names() is compared against this order, which is neither
// alphabetical nor the model's index order.
const std::vector<std::string> kNames = {
    "thumb_tip",    "index_tip",     "middle_tip",  "ring_tip",     "pinky_tip",   "thumb_base",
    "index_base",   "middle_base",   "ring_base",   "pinky_base",   "wrist",       "thumb_upperj",
    "index_upperj", "middle_upperj", "ring_upperj", "pinky_upperj", "palm_center", "palm_normal"};

// A hand whose landmark i is (i/100 + offset, i/50 + offset, -i/1000), with some overridden.
TrackedHand hand(const std::string& label, double offset = 0.0,
                 const std::map<int, Landmark>& points = {}) {
    // Each index gets distinct coordinates, so a test can tell which model landmark landed under
    // which name; index 8 becomes (0.08, 0.16, -0.008). All 21 entries exist before the overrides,
    // which replace entries by index.
    TrackedHand h;
    h.label = label;
    for (int i = 0; i < 21; ++i)
        h.landmarks.push_back({i / 100.0 + offset, i / 50.0 + offset, -i / 1000.0});
    for (const auto& [i, p] : points) h.landmarks[static_cast<std::size_t>(i)] = p;
    return h;
}

// Wrist, middle, index and pinky knuckles of a worked example.
const std::map<int, Landmark> kFlatPalm = {
    {0, {0.5, 0.8, 0}}, {9, {0.5, 0.4, 0}}, {5, {0.4, 0.45, 0}}, {17, {0.6, 0.5, 0}}};

// A tracker that returns the same hands for every image. When given a Mat pointer, it stores a
// deep copy of the image it was handed, so a test can inspect what the detector passed in.
class ScriptedTracker : public mediapipe::HandTracking {
  public:
    explicit ScriptedTracker(std::vector<TrackedHand> hands, cv::Mat* seen = nullptr)
        : hands_(std::move(hands)), seen_(seen) {}
    std::vector<TrackedHand> process(const cv::Mat& rgb) override {
        if (seen_) *seen_ = rgb.clone();
        return hands_;
    }

  private:
    std::vector<TrackedHand> hands_;
    cv::Mat* seen_;
};

// The default frame is 4 rows by 6 columns of 3-channel pixels, each (10, 20, 30).
RawData detect(std::vector<TrackedHand> hands, cv::Mat* seen = nullptr,
               cv::Mat frame = cv::Mat(4, 6, CV_8UC3, cv::Scalar(10, 20, 30))) {
    HandLandmarkDetector detector(std::make_unique<ScriptedTracker>(std::move(hands), seen));
    RawData raw;
    detector.get_raw_data(raw, frame);
    return raw;
}

// A missing part or landmark gives an empty vector, so a comparison fails with a readable value
// instead of dereferencing an empty result.
std::vector<double> at(const RawData& raw, const std::string& part, const std::string& name) {
    const auto v = raw.get_landmark(part, name);
    return v ? *v : std::vector<double>{};
}

// Returns names in the map's iteration order, and none when the part is absent.
std::vector<std::string> names(const RawData& raw, const std::string& part) {
    std::vector<std::string> out;
    if (const auto map = raw.get_data(part)) {
        for (const auto& [name, value] : *map) out.push_back(name);
    }
    return out;
}

TEST(HandLandmarkDetector, WritesEighteenNamedPointsPerHand) {
    const auto raw = detect({hand("Right")});
    EXPECT_EQ(raw.get_bodyparts(), (std::unordered_set<std::string>{"Right"}));
    EXPECT_EQ(names(raw, "Right"), kNames);
    // Each name carries the landmark of its index in the model's order.
    const std::map<std::string, int> index = {
        {"thumb_tip", 4},    {"index_tip", 8},      {"middle_tip", 12},  {"ring_tip", 16},
        {"pinky_tip", 20},   {"thumb_base", 2},     {"index_base", 5},   {"middle_base", 9},
        {"ring_base", 13},   {"pinky_base", 17},    {"wrist", 0},        {"thumb_upperj", 3},
        {"index_upperj", 7}, {"middle_upperj", 11}, {"ring_upperj", 15}, {"pinky_upperj", 19}};
    // For example, thumb_tip is index 4 and must read (0.04, 0.08, -0.004).
    for (const auto& [name, i] : index) {
        EXPECT_EQ(at(raw, "Right", name), (std::vector<double>{i / 100.0, i / 50.0, -i / 1000.0}))
            << name;
    }
}

// kFlatPalm's centre (0.5, 0.6, 0) is the midpoint of the wrist (0.5, 0.8) and the middle knuckle
// (0.5, 0.4). Each expected normal is that centre shifted by 0.025 in z: minus for Right, plus for
// Left. 0.025 is the z of (index knuckle − centre) × (pinky knuckle − centre) = (−0.1)(−0.1) −
// (−0.15)(0.1). A label that is neither gets a centre but no normal, hence 17 names.
TEST(HandLandmarkDetector, PalmCentreAndNormalPerLabel) {
    struct Case {
        std::string label;
        std::vector<double> normal;  // empty: none written
    };
    const std::vector<Case> cases = {
        {"Right", {0.5, 0.6, -0.025}}, {"Left", {0.5, 0.6, 0.025}}, {"Other", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto raw = detect({hand(c.label, 0.0, kFlatPalm)});
        const auto centre = at(raw, c.label, "palm_center");
        ASSERT_EQ(centre.size(), 3u);
        EXPECT_DOUBLE_EQ(centre[0], 0.5);
        EXPECT_DOUBLE_EQ(centre[1], 0.6);
        EXPECT_DOUBLE_EQ(centre[2], 0.0);
        const auto normal = at(raw, c.label, "palm_normal");
        ASSERT_EQ(normal.size(), c.normal.size());
        for (std::size_t i = 0; i < normal.size(); ++i) EXPECT_NEAR(normal[i], c.normal[i], 1e-12);
        EXPECT_EQ(names(raw, c.label).size(), c.normal.empty() ? 17u : 18u);
    }
}

// With two labels each hand keeps its own values: Left's normal comes from kFlatPalm, and Right's
// wrist x is its 0.2 offset.
TEST(HandLandmarkDetector, HandsByLabelAndTheLaterOfOneLabelWins) {
    // Left and Right: each from its own hand.
    auto raw = detect({hand("Left", 0.0, kFlatPalm), hand("Right", 0.2)});
    EXPECT_EQ(raw.get_bodyparts(), (std::unordered_set<std::string>{"Left", "Right"}));
    const auto normal = at(raw, "Left", "palm_normal");
    ASSERT_EQ(normal.size(), 3u);
    EXPECT_NEAR(normal[2], 0.025, 1e-12);
    EXPECT_DOUBLE_EQ(at(raw, "Right", "wrist")[0], 0.2);

    // Two hands called Right: the second one's 18 points, derived ones included.
    raw = detect({hand("Right", 0.0, kFlatPalm), hand("Right", 0.2)});
    // Comparing against a detection of the second hand alone shows that nothing of the first Right
    // hand survives, derived palm points included, and that the name order is unchanged.
    EXPECT_EQ(raw.get_bodyparts(), (std::unordered_set<std::string>{"Right"}));
    const auto later = detect({hand("Right", 0.2)});
    for (const auto& name : kNames)
        EXPECT_EQ(at(raw, "Right", name), at(later, "Right", name)) << name;
    EXPECT_EQ(names(raw, "Right"), kNames);

    // No hand: nothing at all.
    EXPECT_TRUE(detect({}).get_bodyparts().empty());
}

// The tracker gets the pixel with its channels reversed, (30, 20, 10), an RGB copy of the BGR
// frame. The caller's frame must stay equal to the clone taken before.
TEST(HandLandmarkDetector, TrackerSeesRgbAndTheFrameStaysUnchanged) {
    cv::Mat seen;
    cv::Mat frame(4, 6, CV_8UC3, cv::Scalar(10, 20, 30));
    const cv::Mat before = frame.clone();
    detect({hand("Right")}, &seen, frame);
    ASSERT_EQ(seen.type(), CV_8UC3);
    EXPECT_EQ(seen.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));
    EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0.0);
}

// Each failure is provoked only after the earlier settings are made valid. A null
// min_tracking_confidence throws KeyError. max_num_hands 0 throws a ValueError naming the key.
// With the ml_models folder removed, construction throws a FileNotFoundError naming the palm
// detection model file.
TEST(HandLandmarkDetector, NeedsItsSettingsAndModels) {
    testing::TempDataDir data;
    testing::override_setting(data, "modules/hand/min_tracking_confidence", nullptr);
    EXPECT_THROW(HandLandmarkDetector(), KeyError);
    testing::override_setting(data, "modules/hand/min_tracking_confidence", 0.5);
    testing::override_setting(data, "modules/hand/max_num_hands", 0);
    try {
        HandLandmarkDetector detector;
        ADD_FAILURE() << "accepted";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("modules/hand/max_num_hands"), std::string::npos);
    }
    testing::override_setting(data, "modules/hand/max_num_hands", 2);
    std::filesystem::remove(data.path() / "ml_models");
    try {
        HandLandmarkDetector detector;
        ADD_FAILURE() << "accepted";
    } catch (const FileNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("palm_detection_full.tflite"), std::string::npos)
            << e.what();
    }
}

// Real models on the package's photos.
class HandPhotos : public ::testing::Test {
  protected:
    // Both model files and both photos are required through VANTOR_REQUIRE_FIXTURE before any
    // photo test runs.
    void SetUp() override {
        VANTOR_REQUIRE_FIXTURE(vantor::testing::mediapipe_model("palm_detection_full"));
        VANTOR_REQUIRE_FIXTURE(vantor::testing::mediapipe_model("hand_landmark_full"));
        VANTOR_REQUIRE_FIXTURE(hand_asset("nocurl.jpg"));
        VANTOR_REQUIRE_FIXTURE(hand_asset("fullcurl.jpg"));
    }

    // Builds a new detector on each call, so it reads whatever settings data_ holds at that
    // moment; the photo is loaded as 3-channel colour.
    RawData find(const std::string& photo) {
        HandLandmarkDetector detector;
        cv::Mat frame = cv::imread(hand_asset(photo).string(), cv::IMREAD_COLOR);
        RawData raw;
        detector.get_raw_data(raw, frame);
        return raw;
    }

    // Temporary data directory kept for the fixture's lifetime; settings such as max_num_hands are
    // overridden in it.
    testing::TempDataDir data_;
};

// nocurl.jpg: the index finger points up, the other fingers are curled into the palm;
// fullcurl.jpg: a fist.
TEST_F(HandPhotos, PointingFingerAndFist) {
    // Exactly one hand is expected, labelled Left, carrying all 18 names in order.
    const auto raw = find("nocurl.jpg");
    ASSERT_EQ(raw.get_bodyparts().size(), 1u);
    const std::string part = *raw.get_bodyparts().begin();
    EXPECT_EQ(part, "Left");
    EXPECT_EQ(names(raw, part), kNames);
    const HandPosition pointing(raw.get_data(part));

    const auto fist_raw = find("fullcurl.jpg");
    ASSERT_EQ(fist_raw.get_bodyparts().size(), 1u);
    const HandPosition fist(fist_raw.get_data(*fist_raw.get_bodyparts().begin()));

    struct Case {
        std::string primitive;
        bool pointing;
        bool fist;
    };
    // The two photos differ on the index finger and on hand_closed. They agree that middle, ring
    // and pinky are folded, and neither has a stretched middle finger.
    const std::vector<Case> cases = {
        {"index_stretched", true, false},   {"index_pulldown", false, true},
        {"hand_closed", false, true},       {"middle_folded", true, true},
        {"ring_folded", true, true},        {"pinky_folded", true, true},
        {"middle_stretched", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primitive);
        EXPECT_EQ(pointing.get_primitive(c.primitive), c.pointing);
        EXPECT_EQ(fist.get_primitive(c.primitive), c.fist);
    }
}

// The photo beside its mirror image shows two hands: max_num_hands 2 must find both, and 1 only
// one. Each value is written before its detector is built. Three frames on the same detector check
// that the limit holds on repeated calls.
TEST_F(HandPhotos, AtMostTheConfiguredNumberOfHands) {
    // The photo of a right hand beside its mirror image, a left hand.
    const cv::Mat photo = cv::imread(hand_asset("fullcurl.jpg").string(), cv::IMREAD_COLOR);
    cv::Mat mirrored;
    cv::flip(photo, mirrored, 1);
    cv::Mat both;
    cv::hconcat(photo, mirrored, both);
    for (int max_hands : {2, 1}) {
        SCOPED_TRACE(max_hands);
        testing::override_setting(data_, "modules/hand/max_num_hands", max_hands);
        HandLandmarkDetector detector;
        for (int frame = 0; frame < 3; ++frame) {
            RawData raw;
            detector.get_raw_data(raw, both);
            EXPECT_EQ(raw.get_bodyparts().size(), static_cast<std::size_t>(max_hands));
        }
    }
}

}  // namespace
}  // namespace vantor::hand_landmark_detector_test
