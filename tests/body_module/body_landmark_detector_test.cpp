// The body landmark detector: what it writes per frame (with scripted poses where a photo
// cannot show the case) and what it finds in real photos.
#include "body_module/body_landmark_detector.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <opencv2/core.hpp>

#include "core/errors.hpp"
#include "inference/model_files.hpp"
#include "support/body_fixtures.hpp"
#include "support/settings_override.hpp"
#include "support/temp_data.hpp"

namespace vantor::body_landmark_detector_test {
namespace {

using mediapipe::PoseLandmark;
using mediapipe::TrackedPose;

// The 33 pose landmark names in tracker index order. The tests compare whole name lists with
// EXPECT_EQ, so the detector's body map must list these names in this order, then kExtremities.
const std::vector<std::string> kPoseNames = {
    "nose",        "left_eye_inner",  "left_eye",        "left_eye_outer", "right_eye_inner",
    "right_eye",   "right_eye_outer", "left_ear",        "right_ear",      "mouth_left",
    "mouth_right", "left_shoulder",   "right_shoulder",  "left_elbow",     "right_elbow",
    "left_wrist",  "right_wrist",     "left_pinky",      "right_pinky",    "left_index",
    "right_index", "left_thumb",      "right_thumb",     "left_hip",       "right_hip",
    "left_knee",   "right_knee",      "left_ankle",      "right_ankle",    "left_heel",
    "right_heel",  "left_foot_index", "right_foot_index"};
// When neither ankle passes the gate, the body map holds only these five names. When an ankle does
// pass, they follow the 33 pose names, giving 38 in all.
const std::vector<std::string> kExtremities = {"nose_extremity", "left_wrist_extremity",
                                               "right_wrist_extremity", "left_ankle_extremity",
                                               "right_ankle_extremity"};

// Landmark i at (i/100, i/50, -i/1000); both ankles' visibilities as given.
TrackedPose pose(double left_ankle, double right_ankle) {
    TrackedPose p;
    p.presence = 0.9;
    for (int i = 0; i < 33; ++i) {
        // With this formula landmark 16 lies at (0.16, 0.32, -0.016), which the extremity test
        // turns into pixels. Every landmark starts with visibility 0.99, so only the two ankles
        // set below decide the gate.
        p.landmarks.push_back({i / 100.0, i / 50.0, -i / 1000.0, 0.99, 0.99});
    }
    // Indices 27 and 28 are left_ankle and right_ankle in kPoseNames.
    p.landmarks[27].visibility = left_ankle;
    p.landmarks[28].visibility = right_ankle;
    return p;
}

// Plays back a list of results, one per frame; records the frames it was given.
class ScriptedPose : public mediapipe::PoseTracking {
  public:
    explicit ScriptedPose(std::deque<std::optional<TrackedPose>> script,
                          std::vector<cv::Mat>* seen = nullptr)
        : script_(std::move(script)), seen_(seen) {}
    // Clones each frame so that assertions see exactly what the tracker received. Once the script
    // runs out it returns nullopt, which the detector reads as nobody found.
    std::optional<TrackedPose> process(const cv::Mat& rgb) override {
        if (seen_) seen_->push_back(rgb.clone());
        if (script_.empty()) return std::nullopt;
        auto next = std::move(script_.front());
        script_.pop_front();
        return next;
    }

  private:
    // Front entry is the next frame's result; a nullopt entry scripts a frame with no person.
    std::deque<std::optional<TrackedPose>> script_;
    // Not owned and may be null, in which case frames are not recorded.
    std::vector<cv::Mat>* seen_;
};

// Keys of the "body" entry in map iteration order. Empty when the detector wrote no body data, so
// an absent map and an empty one look the same here.
std::vector<std::string> names(const RawData& raw) {
    std::vector<std::string> out;
    if (const auto map = raw.get_data("body")) {
        for (const auto& [name, value] : *map) out.push_back(name);
    }
    return out;
}

// Returns an empty vector for an absent landmark. Two missing landmarks therefore compare equal,
// which is why the extremity test also checks for non-empty values.
std::vector<double> at(const RawData& raw, const std::string& name) {
    const auto v = raw.get_landmark("body", name);
    return v ? *v : std::vector<double>{};
}

class BodyDetector : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test starts at a threshold of 0.5, and the gate cases below sit around this value.
        testing::override_setting(data_, "modules/body/ankle_visibility_threshold", 0.5);
    }

    // Builds a fresh detector for a single scripted frame. The default 640 × 480 frame makes the
    // expected pixels easy: x is the normalised value × 640, y is the normalised value × 480.
    RawData detect(std::optional<TrackedPose> found,
                   cv::Mat frame = cv::Mat(480, 640, CV_8UC3, cv::Scalar(10, 20, 30))) {
        std::deque<std::optional<TrackedPose>> script;
        script.push_back(std::move(found));
        BodyLandmarkDetector detector(std::make_unique<ScriptedPose>(std::move(script)));
        RawData raw;
        detector.get_raw_data(raw, frame);
        return raw;
    }

    testing::TempDataDir data_;
};

TEST_F(BodyDetector, AnkleGateChoosesFiveOrThirtyEightLandmarks) {
    std::vector<std::string> all = kPoseNames;
    all.insert(all.end(), kExtremities.begin(), kExtremities.end());
    struct Case {
        const char* what;
        double left;
        double right;
        bool all;
    };
    // The comparison is strict: 0.5 against 0.5 counts as hidden, while 0.5000001 passes. One
    // visible ankle on either side is enough to write all 38 landmarks.
    const Case cases[] = {
        {"both below", 0.2, 0.3, false},
        {"both at the threshold: not visible", 0.5, 0.5, false},
        {"left just above", 0.5000001, 0.1, true},
        {"right above only", 0.0, 0.9, true},
        {"both above", 0.8, 0.9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto raw = detect(pose(c.left, c.right));
        EXPECT_EQ(names(raw), c.all ? all : kExtremities);
        // Either way the frame adds exactly one body part entry.
        EXPECT_EQ(raw.get_bodyparts().size(), 1u);
    }
}

TEST_F(BodyDetector, NobodyFoundAndEmptyFramesAddNothing) {
    EXPECT_TRUE(detect(std::nullopt).get_bodyparts().empty());
    // An empty frame adds nothing even though the script holds a pose.
    EXPECT_TRUE(detect(pose(1, 1), cv::Mat()).get_bodyparts().empty());
}

TEST_F(BodyDetector, ExtremitiesCopyTheOppositeSidesPoints) {
    const auto raw = detect(pose(0.9, 0.9));
    // The wrist and ankle extremities take the opposite side's landmark, while the nose extremity
    // takes the nose itself.
    const std::pair<const char*, const char*> copies[] = {
        {"nose_extremity", "nose"},
        {"left_wrist_extremity", "right_wrist"},
        {"right_wrist_extremity", "left_wrist"},
        {"left_ankle_extremity", "right_ankle"},
        {"right_ankle_extremity", "left_ankle"},
    };
    for (const auto& [extremity, source] : copies) {
        EXPECT_EQ(at(raw, extremity), at(raw, source)) << extremity;
        EXPECT_FALSE(at(raw, extremity).empty());
    }
    // Landmark 16 (right wrist) at (0.16, 0.32, -0.016) of a 640 × 480 frame.
    const auto wrist = at(raw, "left_wrist_extremity");
    ASSERT_EQ(wrist.size(), 3u);
    // Traced: 0.16 × 640 = 102.4 and 0.32 × 480 = 153.6, while z passes through unscaled.
    EXPECT_NEAR(wrist[0], 0.16 * 640, 1e-9);
    EXPECT_NEAR(wrist[1], 0.32 * 480, 1e-9);
    EXPECT_NEAR(wrist[2], -0.016, 1e-12);
}

TEST_F(BodyDetector, PixelsAreNotClampedAndDepthIsNotScaled) {
    auto p = pose(0.9, 0.1);
    // Nose at (0.5, 0.25) becomes (320, 120) in a 640 × 480 frame.
    p.landmarks[0] = {0.5, 0.25, -0.1, 1.0, 1.0};
    // Landmark 15 is left_wrist. (-0.25, 1.5) becomes (-160, 720), which lies outside the frame
    // and is kept as is.
    p.landmarks[15] = {-0.25, 1.5, 0.3, 1.0, 1.0};
    const auto raw = detect(p);
    EXPECT_EQ(at(raw, "nose"), (std::vector<double>{320.0, 120.0, -0.1}));
    EXPECT_EQ(at(raw, "left_wrist"), (std::vector<double>{-160.0, 720.0, 0.3}));
    // right_wrist_extremity mirrors left_wrist, so it carries the same unclamped point.
    EXPECT_EQ(at(raw, "right_wrist_extremity"), (std::vector<double>{-160.0, 720.0, 0.3}));
}

TEST_F(BodyDetector, TrackerSeesRgbAndTheFrameStaysUnchanged) {
    std::vector<cv::Mat> seen;
    // A BGR pixel (10, 20, 30). Its small 4 × 6 size shows that nothing depends on a particular
    // resolution.
    cv::Mat frame(4, 6, CV_8UC3, cv::Scalar(10, 20, 30));
    const cv::Mat before = frame.clone();
    std::deque<std::optional<TrackedPose>> script;
    script.push_back(pose(0.9, 0.9));
    BodyLandmarkDetector detector(std::make_unique<ScriptedPose>(std::move(script), &seen));
    RawData raw;
    detector.get_raw_data(raw, frame);
    ASSERT_EQ(seen.size(), 1u);
    // The tracker got the channels reversed, i.e. RGB.
    EXPECT_EQ(seen[0].at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));
    // The caller's frame is unchanged, so the colour conversion works on a copy.
    EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0.0);
    // Landmark 0 has x = 0, so its pixel x is 0 whatever the width.
    EXPECT_EQ(at(raw, "nose")[0], 0.0);
}

TEST_F(BodyDetector, ThresholdIsReadOnceAtConstruction) {
    testing::override_setting(data_, "modules/body/ankle_visibility_threshold", 0.95);
    std::deque<std::optional<TrackedPose>> script;
    script.push_back(pose(0.9, 0.9));
    script.push_back(pose(0.9, 0.9));
    BodyLandmarkDetector detector(std::make_unique<ScriptedPose>(std::move(script)));
    // 0.95 was taken at construction. The later change to 0.1 is not seen, so ankles at 0.9 stay
    // below the gate and only the extremities are written.
    EXPECT_DOUBLE_EQ(detector.ankle_visibility_threshold(), 0.95);
    testing::override_setting(data_, "modules/body/ankle_visibility_threshold", 0.1);
    cv::Mat frame(48, 64, CV_8UC3, cv::Scalar::all(0));
    RawData raw;
    detector.get_raw_data(raw, frame);
    EXPECT_EQ(names(raw), kExtremities);
}

TEST_F(BodyDetector, NeedsItsSettingAndATracker) {
    // A null setting counts as a missing path and raises KeyError. A string raises TypeError. A
    // null tracker raises ValueError.
    testing::override_setting(data_, "modules/body/ankle_visibility_threshold", nullptr);
    try {
        BodyLandmarkDetector detector(
            std::make_unique<ScriptedPose>(std::deque<std::optional<TrackedPose>>{}));
        ADD_FAILURE() << "accepted";
    } catch (const KeyError& e) {
        EXPECT_EQ(std::string(e.what()), "JSON path does not exist");
    }
    testing::override_setting(data_, "modules/body/ankle_visibility_threshold", "high");
    EXPECT_THROW(BodyLandmarkDetector(
                     std::make_unique<ScriptedPose>(std::deque<std::optional<TrackedPose>>{})),
                 TypeError);
    testing::override_setting(data_, "modules/body/ankle_visibility_threshold", 0.5);
    EXPECT_THROW(BodyLandmarkDetector(nullptr), ValueError);

    // A pose with too few points is a tracker fault, reported rather than read out of bounds.
    auto short_pose = pose(0.9, 0.9);
    // Twenty landmarks stop short of the ankles at indices 27 and 28.
    short_pose.landmarks.resize(20);
    EXPECT_THROW(detect(short_pose), IndexError);
}

TEST_F(BodyDetector, MissingModelIsNamed) {
    // The default constructor loads its models from the data directory. Without them the error
    // names the detection model's file.
    std::filesystem::remove(data_.path() / "ml_models");
    try {
        BodyLandmarkDetector detector;
        ADD_FAILURE() << "accepted";
    } catch (const FileNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("pose_detection.tflite"), std::string::npos)
            << e.what();
    }
}

// Real models on mirrored photos, as the camera loop hands them over.
class BodyPhotos : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both models and both photos must be present before any real detector is built.
        VANTOR_REQUIRE_FIXTURE(vantor::testing::mediapipe_model("pose_detection"));
        VANTOR_REQUIRE_FIXTURE(vantor::testing::mediapipe_model("pose_landmark_full"));
        VANTOR_REQUIRE_FIXTURE(vantor::testing::photo_path("astronaut.png"));
        VANTOR_REQUIRE_FIXTURE(vantor::testing::photo_path("basketball1.png"));
        testing::override_setting(data_, "modules/body/ankle_visibility_threshold", 0.5);
    }

    // flipCode 1 mirrors left to right, so the detector gets a horizontally mirrored BGR frame.
    static cv::Mat mirrored(const std::string& photo) {
        cv::Mat frame;
        cv::flip(testing::read_body_photo_bgr(photo), frame, 1);
        return frame;
    }

    testing::TempDataDir data_;
};

// astronaut.png: a portrait down to the waist (ankles hidden); basketball1.png: whole players.
TEST_F(BodyPhotos, AnklesDecideBetweenExtremitiesAndTheWholeBody) {
    std::vector<std::string> all = kPoseNames;
    all.insert(all.end(), kExtremities.begin(), kExtremities.end());
    {
        BodyLandmarkDetector detector;
        cv::Mat frame = mirrored("astronaut.png");
        RawData raw;
        detector.get_raw_data(raw, frame);
        EXPECT_EQ(names(raw), kExtremities);
    }
    // A fresh detector for the second photo, so nothing carries over from the portrait.
    BodyLandmarkDetector detector;
    cv::Mat frame = mirrored("basketball1.png");
    ASSERT_EQ(frame.channels(), 3);
    RawData raw;
    detector.get_raw_data(raw, frame);
    EXPECT_EQ(names(raw), all);
    // The nose lies inside the frame, in pixels.
    const auto nose = at(raw, "nose");
    ASSERT_EQ(nose.size(), 3u);
    EXPECT_GT(nose[0], 0.0);
    EXPECT_LT(nose[0], frame.cols);
    EXPECT_GT(nose[1], 0.0);
    EXPECT_LT(nose[1], frame.rows);

    // A grey frame adds nothing; the person is found again in the next frame.
    cv::Mat grey(frame.size(), CV_8UC3, cv::Scalar::all(128));
    RawData nothing;
    detector.get_raw_data(nothing, grey);
    EXPECT_TRUE(nothing.get_bodyparts().empty());
    RawData back;
    // The same detector finds the whole body again after a frame without anyone, so one empty
    // result does not stick.
    detector.get_raw_data(back, frame);
    EXPECT_EQ(names(back), all);
}

}  // namespace
}  // namespace vantor::body_landmark_detector_test
