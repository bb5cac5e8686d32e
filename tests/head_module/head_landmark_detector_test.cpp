// The face landmark detector: on the face photo with dlib's real models, and with a scripted
// face model for frame preparation, scaling and the errors.
#include "head_module/head_landmark_detector.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "head_fixtures.hpp"
#include "head_module/dlib_face_landmarker.hpp"
#include "support/settings_override.hpp"
#include "support/temp_data.hpp"

namespace vantor::head_landmark_detector_test {
namespace {

using testing::face_predictor;
using testing::FaceScript;
using testing::ScriptedFaceLandmarker;

// dlib's models, loaded once per test program (a load takes seconds).
std::shared_ptr<DlibFaceLandmarker> real_models() {
    // A function-local static, so the seconds-long load runs on the first call only and every real
    // test after that shares the same models.
    static const auto models = std::make_shared<DlibFaceLandmarker>(face_predictor());
    return models;
}

// Forwards to the shared models so each detector can own its landmarker through a unique_ptr while
// the models are loaded only once.
class SharedLandmarker : public FaceLandmarker {
  public:
    explicit SharedLandmarker(std::shared_ptr<DlibFaceLandmarker> models)
        : models_(std::move(models)) {}
    std::optional<FacePoints> find_first_face(const cv::Mat& grey) override {
        return models_->find_first_face(grey);
    }

  private:
    std::shared_ptr<DlibFaceLandmarker> models_;
};

// Reads the photo again on each call and resizes it with INTER_AREA to exactly `size`, so the
// aspect is not kept: {640, 480} stretches the photo.
cv::Mat photo_at(cv::Size size) {
    const cv::Mat photo =
        cv::imread(testing::photo_path("astronaut.png").string(), cv::IMREAD_COLOR);
    cv::Mat out;
    cv::resize(photo, out, size, 0, 0, cv::INTER_AREA);
    return out;
}

// Lists the names in the map's own iteration order; OneFaceInThePhoto compares this with "0" to
// "67" then "nose_point", an order that lexical key sorting ("0", "1", "10", ...) would not give.
std::vector<std::string> names_of(const LandmarkMap& map) {
    std::vector<std::string> names;
    for (const auto& entry : map) names.push_back(entry.first);
    return names;
}

// Truncates both coordinates to int; the detector writes whole pixel values, so nothing is lost
// for its maps.
cv::Point point_of(const LandmarkMap& map, int i) {
    const auto& v = *map.at(std::to_string(i));
    return {static_cast<int>(v[0]), static_cast<int>(v[1])};
}

// Each test gets its own data folder for setting overrides, and script_ is shared with every
// scripted detector it builds, so a test can change the scripted answer after construction.
class HeadDetectorTest : public ::testing::Test {
  protected:
    // Must come before a detector is built: the camera size is read at construction, which is why
    // the rescaling test builds a second detector after changing it.
    void set_camera(int w, int h) {
        testing::override_setting(data_, "general/camera/camera_w", w);
        testing::override_setting(data_, "general/camera/camera_h", h);
    }
    HeadLandmarkDetector real_detector() {
        return HeadLandmarkDetector(std::make_unique<SharedLandmarker>(real_models()));
    }
    HeadLandmarkDetector scripted_detector() {
        return HeadLandmarkDetector(std::make_unique<ScriptedFaceLandmarker>(script_));
    }

    testing::TempDataDir data_;
    std::shared_ptr<FaceScript> script_ = std::make_shared<FaceScript>();
};

// Both fixture files are checked in SetUp, before any test body reaches real_models().
class HeadDetectorRealTest : public HeadDetectorTest {
  protected:
    void SetUp() override {
        VANTOR_REQUIRE_FIXTURE(face_predictor());
        VANTOR_REQUIRE_FIXTURE(testing::photo_path("astronaut.png"));
    }
};

TEST_F(HeadDetectorRealTest, OneFaceInThePhoto) {
    // The camera size equals the frame size here, so the frame is analysed without rescaling.
    set_camera(640, 480);
    auto detector = real_detector();
    cv::Mat frame = photo_at({640, 480});
    const cv::Mat original = frame.clone();
    RawData raw;
    detector.get_raw_data(raw, frame);
    // An infinity norm of zero means no pixel differs: get_raw_data must not write into the
    // caller's frame.
    EXPECT_EQ(cv::norm(frame, original, cv::NORM_INF), 0) << "the frame was changed";
    EXPECT_EQ(raw.get_bodyparts(), (std::unordered_set<std::string>{"head"}));
    const auto head = raw.get_data("head");
    ASSERT_NE(head, nullptr);

    std::vector<std::string> expected;
    for (int i = 0; i < 68; ++i) expected.push_back(std::to_string(i));
    expected.push_back("nose_point");
    EXPECT_EQ(names_of(*head), expected);
    for (int i = 0; i < 68; ++i) {
        const auto& v = head->at(std::to_string(i));
        ASSERT_TRUE(v && v->size() == 2) << i;
        // Each coordinate must be a whole number, as pixel positions are.
        EXPECT_EQ((*v)[0], std::trunc((*v)[0])) << i;
        EXPECT_EQ((*v)[1], std::trunc((*v)[1])) << i;
    }

    // The prepared frame is the frame's own size here; point 33 lies in the face found there.
    const cv::Mat& grey = detector.process_frame(frame);
    EXPECT_EQ(grey.size(), cv::Size(640, 480));
    // Finds the face rectangle on the same prepared grey frame that the detector used, so the
    // point and the rectangle share one pixel grid.
    const auto face = real_models()->detect_first_face(grey);
    ASSERT_TRUE(face.has_value());
    const cv::Point nose = point_of(*head, 33);
    EXPECT_TRUE(face->contains(nose)) << *face << " " << nose;
    // The nose point is point 33 divided by the configured width and height, e.g. x 320 gives 320
    // / 640 = 0.5; the same division makes exact equality hold.
    EXPECT_EQ(*head->at("nose_point"), (std::vector<double>{nose.x / 640.0, nose.y / 480.0}));
    // The mouth lies below the nose and the eyes above it.
    EXPECT_GT(point_of(*head, 57).y, nose.y);
    EXPECT_LT(point_of(*head, 37).y, nose.y);
    // Point 36 lies left of point 45 in the image.
    EXPECT_LT(point_of(*head, 36).x, point_of(*head, 45).x);
}

TEST_F(HeadDetectorRealTest, PointsAreInPixelsOfTheRescaledFrame) {
    // Configured 640 x 480, a 1280 x 720 frame: analysed at 640 x 360.
    set_camera(640, 480);
    auto detector = real_detector();
    // A 1280 x 720 grey frame with the 720 x 720 photo in columns 280 to 999; the scale 640 / 1280
    // = 0.5 gives 640 x 360.
    cv::Mat wide(720, 1280, CV_8UC3, cv::Scalar(120, 120, 120));
    photo_at({720, 720}).copyTo(wide(cv::Rect(280, 0, 720, 720)));
    RawData raw;
    detector.get_raw_data(raw, wide);
    auto head = raw.get_data("head");
    ASSERT_NE(head, nullptr);
    const auto face = real_models()->detect_first_face(detector.process_frame(wide));
    ASSERT_TRUE(face.has_value());
    // The face lies within the 360 rows of the analysed frame, not the 720 of the input.
    EXPECT_LE(face->br().y, 360);
    cv::Point nose = point_of(*head, 33);
    EXPECT_TRUE(face->contains(nose)) << *face << " " << nose;
    // The y is divided by the configured height 480, not the analysed 360, so any point in the
    // frame stays below 360 / 480 = 0.75.
    EXPECT_DOUBLE_EQ((*head->at("nose_point"))[1], nose.y / 480.0);
    EXPECT_LT((*head->at("nose_point"))[1], 0.75);

    // Configured 1280 x 720, a 640 x 480 frame with the face low: enlarged to 1280 x 960, and
    // the nose point lies below 1.
    set_camera(1280, 720);
    auto tall = real_detector();
    cv::Mat low(480, 640, CV_8UC3, cv::Scalar(120, 120, 120));
    const cv::Mat photo = photo_at({320, 320});
    // The photo's top 200 rows go to rows 280 to 479; the scale 1280 / 640 = 2 gives 1280 x 960,
    // so a nose below original row 360 lands below row 720 and its nose point exceeds 720 / 720 =
    // 1.
    photo(cv::Rect(0, 0, 320, 200)).copyTo(low(cv::Rect(160, 280, 320, 200)));
    RawData raw_low;
    tall.get_raw_data(raw_low, low);
    head = raw_low.get_data("head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(tall.process_frame(low).size(), cv::Size(1280, 960));
    nose = point_of(*head, 33);
    EXPECT_GT(nose.y, 720);
    EXPECT_DOUBLE_EQ((*head->at("nose_point"))[1], nose.y / 720.0);
    EXPECT_GT((*head->at("nose_point"))[1], 1.0);
}

TEST_F(HeadDetectorRealTest, OnlyTheFirstOfTwoFacesAndNoneInABlankFrame) {
    set_camera(1280, 720);
    auto detector = real_detector();
    const cv::Mat photo = photo_at({512, 512});
    cv::Mat twice;
    // Two 512 x 512 copies side by side make 1024 x 512; the scale 1280 / 1024 = 1.25 gives 1280 x
    // 640.
    cv::hconcat(photo, photo, twice);
    RawData raw;
    detector.get_raw_data(raw, twice);
    const auto head = raw.get_data("head");
    ASSERT_NE(head, nullptr);
    // 69 entries: 68 points and the nose point of one face only.
    EXPECT_EQ(head->size(), 69u);
    // Analysed at 1280 x 640: every point in one half.
    int left = 0;
    for (int i = 0; i < 68; ++i) left += point_of(*head, i).x < 640 ? 1 : 0;
    // Either half is accepted: the test pins that all points come from one face, not which face is
    // first.
    EXPECT_TRUE(left == 0 || left == 68) << left << " points in the left half";

    // A face-free frame adds no "head" entry and no body part at all.
    cv::Mat blank(480, 640, CV_8UC3, cv::Scalar(128, 128, 128));
    RawData none;
    detector.get_raw_data(none, blank);
    EXPECT_EQ(none.get_data("head"), nullptr);
    EXPECT_TRUE(none.get_bodyparts().empty());
}

TEST_F(HeadDetectorTest, WritesTheScriptedPointsAndTheNosePoint) {
    set_camera(640, 480);
    auto detector = scripted_detector();
    FacePoints points;
    // Point i at (200 + i, 100 + 2i), so point 7 is (207, 114).
    for (int i = 0; i < 68; ++i) points[i] = cv::Point(200 + i, 100 + 2 * i);
    // Point 33 at (320, 300) gives the nose point (320 / 640, 300 / 480) = (0.5, 0.625).
    points[33] = cv::Point(320, 300);
    script_->points = points;

    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(10, 20, 30));
    RawData raw;
    detector.get_raw_data(raw, frame);
    const auto head = raw.get_data("head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->size(), 69u);
    EXPECT_EQ(*head->at("7"), (std::vector<double>{207, 114}));
    // Names are plain decimal numbers with no leading zeros.
    EXPECT_EQ(head->find("07"), head->end());
    EXPECT_EQ(*head->at("nose_point"), (std::vector<double>{0.5, 0.625}));
    EXPECT_EQ(script_->last_size, cv::Size(640, 480));

    // Steps of one pixel are steps of 1 / width and 1 / height.
    script_->points->at(33) = cv::Point(321, 301);
    RawData next;
    detector.get_raw_data(next, frame);
    EXPECT_DOUBLE_EQ((*next.get_data("head")->at("nose_point"))[0], 321.0 / 640);
    EXPECT_DOUBLE_EQ((*next.get_data("head")->at("nose_point"))[1], 301.0 / 480);
}

// The analysed size takes the camera width and scales the frame height by camera width / frame
// width, truncated: 333 x 333 gives 640 x 640, 1000 x 3 gives 3 * 0.64 = 1.92, truncated to 1.
TEST_F(HeadDetectorTest, TheWidthAloneDecidesTheScale) {
    struct Case {
        cv::Size camera, frame, analysed;
    };
    for (const auto& c :
         {Case{{640, 480}, {640, 480}, {640, 480}}, Case{{640, 480}, {1280, 720}, {640, 360}},
          Case{{1280, 720}, {640, 480}, {1280, 960}}, Case{{640, 480}, {333, 333}, {640, 640}},
          // 77 * (640 / 77.0) falls just short of 640 and is truncated.
          Case{{640, 480}, {77, 77}, {640, 639}}, Case{{640, 480}, {1000, 3}, {640, 1}}}) {
        SCOPED_TRACE(::testing::Message() << c.camera << " " << c.frame);
        set_camera(c.camera.width, c.camera.height);
        auto detector = scripted_detector();
        FacePoints points{};
        // Other points stay at (0, 0); y 900 lies outside every analysed frame, and the nose point
        // is still 900 / camera height, e.g. 900 / 480 = 1.875.
        points[33] = cv::Point(100, 900);
        script_->points = points;
        cv::Mat frame(c.frame, CV_8UC3, cv::Scalar(1, 2, 3));
        RawData raw;
        detector.get_raw_data(raw, frame);
        EXPECT_EQ(script_->last_size, c.analysed);
        EXPECT_DOUBLE_EQ((*raw.get_data("head")->at("nose_point"))[1], 900.0 / c.camera.height);
    }
}

TEST_F(HeadDetectorTest, FramesWithoutPixelsAddNothingAndOthersAreRefused) {
    set_camera(640, 480);
    auto detector = scripted_detector();
    // A default face counts as found, so the first frame yields a "head" entry.
    script_->points = FacePoints{};
    // A frame with pixels first: what it left in the detector's buffers must not be reused.
    cv::Mat normal(480, 640, CV_8UC3, cv::Scalar(5, 5, 5));
    RawData first;
    detector.get_raw_data(first, normal);
    ASSERT_NE(first.get_data("head"), nullptr);
    for (cv::Mat frame :
         {cv::Mat(), cv::Mat(1, 2000, CV_8UC3, cv::Scalar(5, 5, 5)), cv::Mat(0, 640, CV_8UC3)}) {
        RawData raw;
        detector.get_raw_data(raw, frame);
        EXPECT_TRUE(raw.get_bodyparts().empty()) << frame.size();
        EXPECT_TRUE(detector.process_frame(frame).empty());
    }
    // Still one call: frames without pixels never reach the landmarker.
    EXPECT_EQ(script_->calls, 1);

    // Any type but CV_8UC3 throws ValueError before the landmarker is called, as the unchanged
    // count below shows.
    for (int type : {CV_8UC1, CV_8UC4, CV_32FC3, CV_16UC3}) {
        cv::Mat frame(480, 640, type, cv::Scalar::all(0));
        RawData raw;
        EXPECT_THROW(detector.get_raw_data(raw, frame), ValueError) << type;
    }
    EXPECT_EQ(script_->calls, 1);
}

TEST_F(HeadDetectorTest, CameraSizesMustBeWholeNumbersAboveZero) {
    for (const char* key : {"general/camera/camera_w", "general/camera/camera_h"}) {
        // Zero, a negative, a fraction, a string and 2^32, one past the largest 32-bit unsigned
        // value, are each rejected at construction.
        for (const nlohmann::ordered_json& bad :
             {nlohmann::ordered_json(0), nlohmann::ordered_json(-640),
              nlohmann::ordered_json(640.5), nlohmann::ordered_json("640"),
              nlohmann::ordered_json(4294967296)}) {
            SCOPED_TRACE(::testing::Message() << key << " " << bad.dump());
            set_camera(640, 480);
            testing::override_setting(data_, key, bad);
            try {
                scripted_detector();
                ADD_FAILURE() << "accepted";
            } catch (const Error& e) {
                // A wrong kind is a TypeError, a value out of range a ValueError.
                EXPECT_TRUE(dynamic_cast<const TypeError*>(&e) ||
                            dynamic_cast<const ValueError*>(&e));
                // The message names the offending key.
                EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
            }
        }
        set_camera(640, 480);
        testing::override_setting(data_, key, nullptr);
        // With the setting overridden by null, construction throws KeyError.
        EXPECT_THROW(scripted_detector(), KeyError);
    }
}

// The default factory: dlib's models from the data folder.
class HeadPredictorFileTest : public HeadDetectorTest {
  protected:
    void SetUp() override {
        // An empty factory restores the default, which loads dlib's predictor from the data
        // folder.
        HeadLandmarkDetector::set_landmarker_factory({});
        // A data folder of its own for the head model.
        const auto models = data_.path() / "ml_models";
        std::filesystem::remove(models);
        // Leaves an empty head folder, so the predictor file is absent until a test writes one.
        std::filesystem::create_directories(models / "head");
    }
    std::filesystem::path predictor() const { return HeadLandmarkDetector::head_model_path(); }
};

TEST_F(HeadPredictorFileTest, AMissingPredictorIsFileNotFound) {
    EXPECT_EQ(predictor(),
              data_.path() / "ml_models" / "head" / "shape_predictor_68_face_landmarks.dat");
    try {
        HeadLandmarkDetector detector;
        ADD_FAILURE() << "accepted";
    } catch (const FileNotFoundError& e) {
        // The message is exactly the prefix followed by the full predictor path.
        EXPECT_EQ(std::string(e.what()), "Missing data file: " + predictor().string());
    }
}

TEST_F(HeadPredictorFileTest, AnUnreadablePredictorIsARuntimeErrorWithDlibsCause) {
    VANTOR_REQUIRE_FIXTURE(face_predictor());
    // 4096 NUL bytes, overwritten by the start of the real predictor to make a truncated file.
    std::string start(4096, '\0');
    {
        std::ifstream in(face_predictor(), std::ios::binary);
        in.read(start.data(), static_cast<std::streamsize>(start.size()));
    }
    // An empty file, plain text and a truncated predictor must each fail with a RuntimeError.
    for (const std::string& content : {std::string(), std::string("not a predictor\n"), start}) {
        SCOPED_TRACE(content.size());
        // The temporary stream truncates, writes and closes at the end of the statement, before
        // the detector opens the file.
        std::ofstream(predictor(), std::ios::binary | std::ios::trunc) << content;
        try {
            HeadLandmarkDetector detector;
            ADD_FAILURE() << "accepted";
        } catch (const RuntimeError& e) {
            EXPECT_NE(std::string(e.what()).find(predictor().string()), std::string::npos)
                << e.what();
            bool nested = false;
            try {
                // Rethrows the cause only if the error carries a nested exception; otherwise
                // nothing is thrown and `nested` stays false.
                std::rethrow_if_nested(e);
            } catch (const std::exception& cause) {
                nested = std::string(cause.what()).size() > 0;
            }
            EXPECT_TRUE(nested) << "no cause from dlib";
        }
    }
    // A folder in the file's place is no file.
    std::filesystem::remove(predictor());
    std::filesystem::create_directory(predictor());
    // A directory at the predictor's path gives FileNotFoundError, not the RuntimeError of a bad
    // file.
    EXPECT_THROW(HeadLandmarkDetector(), FileNotFoundError);
}

}  // namespace
}  // namespace vantor::head_landmark_detector_test
