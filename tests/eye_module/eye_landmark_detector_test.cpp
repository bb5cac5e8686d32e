// The eye landmark detector on the model-zoo networks: which faces it reports, in which image's
// coordinates, what the gaze network is given, and that a frame gets all ten landmarks or none.
#include "eye_module/eye_landmark_detector.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "eye_module/core/gaze_estimator.hpp"
#include "eye_module/eye_fixtures.hpp"
#include "eye_module/eye_module.hpp"
#include "eye_module/utils/helper.hpp"
#include "eye_module/utils/ie_module.hpp"
#include "inference/network.hpp"
#include "support/fixture_files.hpp"

namespace vantor::eye_landmark_detector_test {
namespace {

// The names under body part eye when a frame has a face. The tests sort them before comparing, so
// they do not depend on the order.
const std::vector<std::string> kTenLandmarks = {"headBox_tl",
                                                "headBox_br",
                                                "headPos",
                                                "left_eye_OpenVino",
                                                "right_eye_OpenVino",
                                                "nose_tip_OpenVino",
                                                "left_lip_corner_OpenVino",
                                                "right_lip_corner_OpenVino",
                                                "eye_gaze",
                                                "nose3D"};

// What a wrapped network saw, and what it answers instead of its own first output when told.
struct NetworkTap {
    // Input descriptions of the wrapped network, copied once at construction; input_named uses
    // their order to find a run's input by name.
    std::vector<inference::TensorInfo> inputs;
    // One entry per run, holding a copy of every input in the order of inputs.
    std::vector<std::vector<std::vector<float>>> runs;
    // When set, stands in for the first output, padded with 0.5 or cut to the real output's
    // length.
    std::optional<std::vector<float>> replace_first_output;
};

// Wraps a loaded network under the same input and output descriptions, so the detector uses it
// like any other. Each run records what went in and may swap the first output.
class TappedNetwork : public inference::Network {
  public:
    TappedNetwork(std::unique_ptr<inference::Network> inner, std::shared_ptr<NetworkTap> tap)
        : Network(inner->inputs(), inner->outputs()),
          inner_(std::move(inner)),
          tap_(std::move(tap)) {
        tap_->inputs = this->inputs();
    }

  protected:
    void execute(std::span<const std::span<const float>> inputs,
                 std::vector<std::span<const float>>& outputs) override {
        std::vector<std::vector<float>> copy;
        // The spans are only borrowed for the call, so the inputs are copied to outlive it.
        for (const auto& in : inputs) copy.emplace_back(in.begin(), in.end());
        tap_->runs.push_back(std::move(copy));
        const auto inner_outputs = inner_->run(inputs);
        for (std::size_t i = 0; i < inner_outputs.size(); ++i) {
            if (i == 0 && tap_->replace_first_output) {
                // Kept in a member because outputs holds only a span; a local vector would be gone
                // when the caller reads it. The next run overwrites it.
                replaced_ = *tap_->replace_first_output;
                replaced_.resize(inner_outputs[0].size(), 0.5f);
                outputs.emplace_back(replaced_);
            } else {
                outputs.push_back(inner_outputs[i]);
            }
        }
    }

  private:
    std::unique_ptr<inference::Network> inner_;
    std::shared_ptr<NetworkTap> tap_;
    std::vector<float> replaced_;
};

cv::Mat astronaut() {
    // cv::imread answers an empty Mat when the file cannot be read, which SetUp asserts against.
    return cv::imread(testing::photo_path("astronaut.png").string(), cv::IMREAD_COLOR);
}

// The photo scaled to `side` in a grey 640 x 480 frame with its left edge at `left`.
cv::Mat frame_with_face(const cv::Mat& photo, int left, int side = 400) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(90));
    cv::Mat face;
    cv::resize(photo, face, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    // Vertically centred: side 400 gives rows 40 .. 440, and with left 120 the face covers columns
    // 120 .. 520. left + side must stay within 640.
    face.copyTo(frame(cv::Rect(left, (480 - side) / 2, side, side)));
    return frame;
}

std::vector<double> landmark(const RawData& raw, const std::string& name) {
    // A landmark that is absent and one stored without coordinates both come back empty, so the
    // tests check sizes.
    const auto value = raw.get_landmark("eye", name);
    return value.value_or(std::vector<double>{});
}

// The detector and its networks are built once, in the first SetUp, and shared through static
// members. TearDown resets the shared taps and switches so each test starts alike.
class EyeLandmarkDetectorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {
        // Reverse of creation: the detector goes before the model folder, and the folder before
        // the data directory it sits in.
        detector_.reset();
        folder_.reset();
        data_.reset();
    }

    void SetUp() override {
        // Checked before the early return below, so every test skips when the files are missing,
        // not only the first.
        VANTOR_REQUIRE_EYE_MODELS();
        VANTOR_REQUIRE_FIXTURE(testing::photo_path("astronaut.png"));
        photo_ = astronaut();
        ASSERT_FALSE(photo_.empty());
        if (detector_) return;
        data_ = std::make_unique<testing::TempDataDir>();
        folder_ = std::make_unique<testing::EyeModelFolder>(*data_);
        EyeLandmarkDetector::Options options;
        options.pipeline.threads = 2;
        options.pipeline.log = &log_;
        options.pipeline.loader =
            [](const std::filesystem::path& path,
               const inference::NetworkOptions& o) -> std::unique_ptr<inference::Network> {
            auto net = eye::load_iecore("CPU", path, o.threads);
            const auto name = path.filename().string();
            // find == 0 is a prefix match on the file name; any other network is returned
            // unwrapped.
            if (name.find(testing::kEyeGazeNet) == 0) {
                return std::make_unique<TappedNetwork>(std::move(net), gaze_tap_);
            }
            if (name.find(testing::kEyeLandmarkNet) == 0) {
                return std::make_unique<TappedNetwork>(std::move(net), landmark_tap_);
            }
            return net;
        };
        // nose_source makes the per-frame function. This one records a clone of the frame it is
        // given, then throws or answers nose_answer_, as the test has set.
        options.nose_source = [] {
            return [](const cv::Mat& mirrored) {
                nose_frames_.push_back(mirrored.clone());
                if (nose_fails_) throw RuntimeError("the pose network failed");
                return nose_answer_;
            };
        };
        detector_ = std::make_unique<EyeLandmarkDetector>(std::move(options));
    }

    void TearDown() override {
        // The detector outlives each test, so the values tests change are set back here.
        nose_frames_.clear();
        nose_answer_ = {48.0f, 1.5f, -3.0f};
        nose_fails_ = false;
        landmark_tap_->replace_first_output.reset();
        gaze_tap_->runs.clear();
        log_.str("");
    }

    // Runs the detector on `frame`, checking that the frame is left as it was.
    RawData detect(const cv::Mat& frame) {
        RawData raw;
        // The detector gets a copy. Comparing it with the original by the largest pixel difference
        // shows whether get_raw_data wrote into it.
        cv::Mat given = frame.clone();
        detector_->get_raw_data(raw, given);
        EXPECT_EQ(cv::norm(given, frame, cv::NORM_INF), 0.0) << "the frame was changed";
        return raw;
    }

    cv::Mat photo_;
    static inline std::unique_ptr<testing::TempDataDir> data_;
    static inline std::unique_ptr<testing::EyeModelFolder> folder_;
    static inline std::unique_ptr<EyeLandmarkDetector> detector_;
    static inline std::ostringstream log_;
    static inline std::shared_ptr<NetworkTap> gaze_tap_ = std::make_shared<NetworkTap>();
    static inline std::shared_ptr<NetworkTap> landmark_tap_ = std::make_shared<NetworkTap>();
    static inline std::vector<cv::Mat> nose_frames_;
    static inline std::vector<float> nose_answer_ = {48.0f, 1.5f, -3.0f};
    static inline bool nose_fails_ = false;
};

TEST_F(EyeLandmarkDetectorTest, OneFaceGivesTheTenLandmarksOfTheMirroredFrame) {
    const cv::Mat frame = frame_with_face(photo_, 120);
    const RawData raw = detect(frame);
    const auto eye = raw.get_data("eye");
    ASSERT_NE(eye, nullptr) << "no face found";
    std::vector<std::string> names;
    for (const auto& [name, value] : *eye) names.push_back(name);
    std::sort(names.begin(), names.end());
    auto expected = kTenLandmarks;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    // The box is the first face record's, in the mirrored frame's pixels.
    const auto faces = detector_->check_face_([&] {
        cv::Mat m;
        cv::flip(frame, m, 1);
        return m;
    }());
    ASSERT_EQ(faces.size(), 1u);
    const auto tl = landmark(raw, "headBox_tl");
    const auto br = landmark(raw, "headBox_br");
    EXPECT_FLOAT_EQ(tl[0], faces[0].position[0]);
    EXPECT_FLOAT_EQ(tl[1], faces[0].position[1]);
    // Width and height are recovered as differences of the stored corners, so they are compared
    // with a tolerance.
    EXPECT_NEAR(br[0] - tl[0], faces[0].size[0], 1e-3);
    EXPECT_NEAR(br[1] - tl[1], faces[0].size[1], 1e-3);
    // The face spans photo columns 120 .. 520 of the given frame, so 120 .. 520 mirrored too:
    // its box lies within that band.
    EXPECT_GT(tl[0], 100.0);
    EXPECT_LT(br[0], 540.0);

    EXPECT_EQ(landmark(raw, "headPos").size(), 3u);
    const auto points = testing::eye_landmark_values();
    // These are the landmark graph's own values, fractions of the face box rather than pixels:
    // 0.22, 0.36, 0.58 and 0.78 from eye_landmark_values.
    EXPECT_FLOAT_EQ(landmark(raw, "left_eye_OpenVino")[0], points[0]);
    EXPECT_FLOAT_EQ(landmark(raw, "right_eye_OpenVino")[1], points[3]);
    EXPECT_FLOAT_EQ(landmark(raw, "nose_tip_OpenVino")[0], points[4]);
    EXPECT_FLOAT_EQ(landmark(raw, "right_lip_corner_OpenVino")[1], points[9]);
    EXPECT_EQ(landmark(raw, "eye_gaze").size(), 3u);
    // 48, 1.5 and -3 are exact in float, so the nose answer converts to exactly these doubles.
    EXPECT_EQ(landmark(raw, "nose3D"), (std::vector<double>{48.0, 1.5, -3.0}));

    // The nose step saw the mirrored frame.
    ASSERT_EQ(nose_frames_.size(), 1u);
    cv::Mat mirrored;
    cv::flip(frame, mirrored, 1);
    EXPECT_EQ(cv::norm(nose_frames_[0], mirrored, cv::NORM_INF), 0.0);
    EXPECT_TRUE(log_.str().empty()) << log_.str();
}

TEST_F(EyeLandmarkDetectorTest, AFaceInTheLeftHalfIsReportedInTheRightHalf) {
    const cv::Mat frame = frame_with_face(photo_, 0, 300);
    const RawData raw = detect(frame);
    ASSERT_NE(raw.get_data("eye"), nullptr) << "no face found";
    // Columns 0 .. 300 mirror to 340 .. 640, so the box starts right of column 320.
    EXPECT_GT(landmark(raw, "headBox_tl")[0], frame.cols / 2.0);
}

TEST_F(EyeLandmarkDetectorTest, NoFaceNoLandmarksAndNoFurtherSteps) {
    const RawData raw = detect(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(128)));
    EXPECT_EQ(raw.get_data("eye"), nullptr);
    // Without a face, neither the nose step nor the gaze network runs.
    EXPECT_TRUE(nose_frames_.empty());
    EXPECT_TRUE(gaze_tap_->runs.empty());
    // An empty frame is a frame without a face; another pixel kind is refused.
    RawData none;
    cv::Mat empty;
    // An empty Mat is not an error: get_raw_data returns and adds nothing.
    detector_->get_raw_data(none, empty);
    EXPECT_EQ(none.get_data("eye"), nullptr);
    cv::Mat grey(480, 640, CV_8UC1, cv::Scalar::all(128));
    // A single-channel picture is rejected with ValueError rather than treated as having no face.
    EXPECT_THROW(detector_->get_raw_data(none, grey), ValueError);
}

TEST_F(EyeLandmarkDetectorTest, TwoFacesGiveTheFirstFacesLandmarksAndOneWarning) {
    cv::Mat frame(512, 1024, CV_8UC3);
    // Two copies of the photo side by side, one in each half of the 1024-wide frame.
    photo_.copyTo(frame(cv::Rect(0, 0, 512, 512)));
    photo_.copyTo(frame(cv::Rect(512, 0, 512, 512)));
    const RawData raw = detect(frame);
    ASSERT_NE(raw.get_data("eye"), nullptr);
    // The warning is the only log line. A single gaze run shows that only one face went past the
    // face step.
    EXPECT_EQ(log_.str(), "Too many faces for processing. Will be processed only 1 of 2.\n");
    EXPECT_EQ(raw.get_data("eye")->size(), kTenLandmarks.size());
    EXPECT_EQ(gaze_tap_->runs.size(), 1u);
}

TEST_F(EyeLandmarkDetectorTest, NoPersonForThePoseNetworkLeavesAnEmptyNosePoint) {
    // An empty answer stands for no person found.
    nose_answer_ = {};
    const RawData raw = detect(frame_with_face(photo_, 120));
    const auto eye = raw.get_data("eye");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->size(), kTenLandmarks.size());
    // The landmark is still added, with an empty vector, so the count stays at ten.
    EXPECT_EQ(raw.get_landmark("eye", "nose3D"), std::vector<double>{});
}

TEST_F(EyeLandmarkDetectorTest, TheRightEyeInputIsTheCropAroundPointsZeroAndOne) {
    const cv::Mat frame = frame_with_face(photo_, 120);
    const RawData raw = detect(frame);
    ASSERT_NE(raw.get_data("eye"), nullptr);
    ASSERT_EQ(gaze_tap_->runs.size(), 1u);
    cv::Mat mirrored;
    cv::flip(frame, mirrored, 1);
    const auto faces = detector_->check_face_(mirrored);
    ASSERT_EQ(faces.size(), 1u);
    // The expected eye boxes come from the same landmark values the graph answers and the same
    // face record, in the mirrored frame's pixels.
    const auto boxes = eye::MouseController::eye_boxes(
        eye::LandMarkResult::from_values(testing::eye_landmark_values()), faces.front(),
        mirrored.cols, mirrored.rows);
    ASSERT_TRUE(boxes);
    const cv::Rect frame_rect(0, 0, mirrored.cols, mirrored.rows);
    // Each box is cut down to the frame by rectangle intersection before cropping, then prepared
    // and flattened as the gaze estimator does.
    const auto expected_input = [&](const cv::Rect& box) {
        return eye::to_floats(eye::GazeEstimator::prepare_eye(mirrored(box & frame_rect)));
    };
    const auto input_named = [&](const std::string& name) {
        for (std::size_t i = 0; i < gaze_tap_->inputs.size(); ++i) {
            // The index into runs[0] is that of the named input in inputs, as TappedNetwork
            // recorded them.
            if (gaze_tap_->inputs[i].name == name) return gaze_tap_->runs[0][i];
        }
        ADD_FAILURE() << "no input " << name;
        return std::vector<float>{};
    };
    EXPECT_EQ(input_named("right_eye_image"), expected_input(boxes->first));
    EXPECT_EQ(input_named("left_eye_image"), expected_input(boxes->second));
    // The two crops differ, so swapping the eyes would fail the two checks above.
    EXPECT_NE(expected_input(boxes->first), expected_input(boxes->second));
    const auto head = landmark(raw, "headPos");
    const auto angles = input_named("head_pose_angles");
    ASSERT_EQ(angles.size(), 3u);
    // The head pose angles fed to the gaze network are the headPos values, narrowed to float.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(angles[i], static_cast<float>(head[i]));
}

TEST_F(EyeLandmarkDetectorTest, EyeBoxesWithNothingToCutAddNoLandmarks) {
    // Points 0 and 1 on one spot: an eye box of side 0.
    landmark_tap_->replace_first_output = testing::eye_landmark_values(
        {0.3f, 0.36f, 0.3f, 0.36f, 0.58f, 0.36f, 0.78f, 0.36f, 0.36f, 0.78f});
    // The landmark graph's first output is replaced for this test only; TearDown clears it.
    RawData raw;
    EXPECT_NO_THROW(raw = detect(frame_with_face(photo_, 120)));
    EXPECT_EQ(raw.get_data("eye"), nullptr);
    // With no eye crop, the frame stops before the gaze and nose steps, and no error is raised.
    EXPECT_TRUE(gaze_tap_->runs.empty());
    EXPECT_TRUE(nose_frames_.empty());
}

TEST_F(EyeLandmarkDetectorTest, ANetworkErrorPassesOutWithNothingAdded) {
    nose_fails_ = true;
    RawData raw;
    cv::Mat frame = frame_with_face(photo_, 120);
    // The nose step's exception passes out of get_raw_data.
    EXPECT_THROW(detector_->get_raw_data(raw, frame), RuntimeError);
    // Nothing is in raw even though the gaze network ran first, so a failing step leaves no
    // partial landmarks.
    EXPECT_EQ(raw.get_data("eye"), nullptr);
    EXPECT_EQ(gaze_tap_->runs.size(), 1u) << "the earlier steps ran";
}

// The real 3-D pose network, whose zero weights find nobody: an empty nose point, the notice.
TEST(EyeLandmarkDetectorWithPoseNetwork, ANobodyFrameHasAnEmptyNosePointAndTheNotice) {
    VANTOR_REQUIRE_EYE_MODELS();
    VANTOR_REQUIRE_FIXTURE(testing::photo_path("astronaut.png"));
    testing::TempDataDir data;
    testing::EyeModelFolder folder(data, testing::eye_landmark_values(), true);
    EyeLandmarkDetector::Options options;
    options.pipeline.threads = 2;
    ::testing::internal::CaptureStdout();
    std::unique_ptr<EyeLandmarkDetector> detector;
    try {
        detector = std::make_unique<EyeLandmarkDetector>(std::move(options));
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    RawData raw;
    cv::Mat frame = frame_with_face(astronaut(), 120);
    // No nose_source is set here, so the detector's own one runs the pose graph with all-zero
    // weights, which finds nobody.
    detector->get_raw_data(raw, frame);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(raw.get_data("eye"), nullptr);
    EXPECT_EQ(raw.get_data("eye")->size(), kTenLandmarks.size());
    EXPECT_EQ(raw.get_landmark("eye", "nose3D"), std::vector<double>{});
    EXPECT_NE(out.find("pose3d initialized\n"), std::string::npos) << out;
    EXPECT_NE(out.find("initialized onlyNose\n"), std::string::npos) << out;
    // These printed lines are what show that the pose network ran and found nobody.
    EXPECT_NE(out.find("[info] pose 3d process finished, no human detected\n"), std::string::npos)
        << out;
}

TEST(EyeModule, IsTheEyeModalityWithoutOneTimeSetUp) {
    const ModuleSettings& s = EyeModule::module_type().settings();
    // One tracker, named eye, and no one-time setup before modules are built.
    EXPECT_EQ(s.tracker_names, std::vector<std::string>{"eye"});
    EXPECT_FALSE(s.do_pre_initialization);
    // Every module object builds its own detector: without the files it fails to build, each time.
    testing::TempDataDir data;
    // ml_models is replaced by an empty folder, so the face network's file cannot be found.
    std::filesystem::remove(data.path() / "ml_models");
    std::filesystem::create_directory(data.path() / "ml_models");
    // Run twice, to show that a second object tries again and fails the same way rather than
    // reusing anything from the first.
    for (int i = 0; i < 2; ++i) {
        try {
            EyeModule module;
            ADD_FAILURE() << "built without network files";
        } catch (const FileNotFoundError& e) {
            // The error names the missing face network.
            EXPECT_NE(std::string(e.what()).find(testing::kEyeFaceNet), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace vantor::eye_landmark_detector_test
