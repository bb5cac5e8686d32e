// The gaze pipeline on the model-zoo networks and real photos: the face is found where dlib
// finds it, the head looks ahead, the eye crops hold dlib's eye corners (also when the face box
// reaches past the frame's edge), and the gaze network receives both eyes by name and looks
// back at the camera. The landmark network has no published weights here: its real graph runs
// on synthetic weights whose last layer is zero, so it outputs exactly the bias the test sets.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "data_path.hpp"
#include "eye_module/mouse_controller.hpp"
#include "eye_module/process_on_frame.hpp"
#include "eye_module/utils/helper.hpp"
#include "gaze_fakes.hpp"
#include "head_module/dlib_face_landmarker.hpp"
#include "support/fixture_files.hpp"
#include "support/gaze_model_folder.hpp"

namespace vantor::eye::gaze_pipeline_real_test {
namespace {

using vantor::testing::face_predictor;
using vantor::testing::kEyeGazeNet;
using vantor::testing::photo_path;

// A data folder holding the four networks at the layout the pipeline reads, the landmark
// network answering what the test sets.
class GazeData {
  public:
    const std::filesystem::path& path() const { return folder_.path(); }

    // The landmark network will output exactly these 70 values.
    void set_landmarks(const std::array<float, 70>& values) {
        networks_.set_landmarks({values.begin(), values.end()});
    }

  private:
    testing::ScratchFolder folder_;
    vantor::testing::GazeModelFolder networks_{folder_.path(), std::vector<float>(70, 0.0f)};
};

cv::Mat load_photo(const std::string& name) {
    cv::Mat image = cv::imread(photo_path(name).string(), cv::IMREAD_COLOR);
    if (image.empty()) throw std::runtime_error("cannot decode " + name);
    return image;
}

// The astronaut at 480 x 480 in a black 640 x 480 frame, its left edge at column `left`.
cv::Mat astronaut_frame(int left) {
    cv::Mat photo;
    cv::resize(load_photo("astronaut.png"), photo, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(0, 0, 0));
    const cv::Rect into = cv::Rect(left, 0, 480, 480) & cv::Rect(0, 0, 640, 480);
    photo(cv::Rect(into.x - left, 0, into.width, into.height)).copyTo(frame(into));
    return frame;
}

cv::Rect view_rect(const cv::Mat& view) {
    cv::Size whole;
    cv::Point offset;
    view.locateROI(whole, offset);
    return cv::Rect(offset, view.size());
}

class GazePipelineOnPhotos : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!vantor::testing::GazeModelFolder::missing()) data_ = new GazeData();
    }
    static void TearDownTestSuite() {
        delete data_;
        data_ = nullptr;
    }

    void SetUp() override {
        for (const auto& file : vantor::testing::GazeModelFolder::sources()) {
            VANTOR_REQUIRE_FIXTURE(file);
        }
        for (const char* photo : {"astronaut.png", "basketball1.png"}) {
            VANTOR_REQUIRE_FIXTURE(photo_path(photo));
        }
        ASSERT_NE(data_, nullptr);
        set_data_path(data_->path());
    }
    void TearDown() override { set_data_path({}); }

    // A pipeline whose landmark network answers `landmarks` and whose gaze network records
    // its inputs in gaze_log_.
    std::unique_ptr<ProcessOnFrame> pipeline(const std::array<float, 70>& landmarks = {}) {
        data_->set_landmarks(landmarks);
        ProcessOnFrameOptions options;
        options.threads = 1;
        options.log = &warnings_;
        options.loader =
            [this](const std::filesystem::path& path,
                   const inference::NetworkOptions& o) -> std::unique_ptr<inference::Network> {
            auto net = load_iecore("CPU", path, o.threads);
            if (path.filename().string().starts_with(kEyeGazeNet)) {
                return std::make_unique<testing::RecordingNetwork>(std::move(net), gaze_log_);
            }
            return net;
        };
        return std::make_unique<ProcessOnFrame>(GazeArgs(), std::move(options));
    }

    // The faces the detector alone finds, before the pipeline keeps the first.
    static std::vector<FaceResult> all_faces(const cv::Mat& frame) {
        FaceDetector detector(load_iecore("CPU", GazeArgs().mode_face_detection, 1), 0.4, 1.15);
        detector.deploy();
        const cv::Mat planar = ProcessOnFrame::frame_pre_process(frame);
        detector.start_async(planar);
        return detector.get_roi_proposals(planar);
    }

    static GazeData* data_;
    std::ostringstream warnings_;
    std::shared_ptr<testing::NetworkLog> gaze_log_ = std::make_shared<testing::NetworkLog>();
};

GazeData* GazePipelineOnPhotos::data_ = nullptr;

// dlib's 68 points of the frame's face; skips without the predictor.
std::optional<FacePoints> dlib_points(const cv::Mat& frame) {
    static const auto landmarker = std::make_shared<DlibFaceLandmarker>(face_predictor());
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    return landmarker->find_first_face(grey);
}

// The landmark values that put the network's points on dlib's: points 0 and 1 on the corners
// of the eye on the image's right (dlib 42, 45), points 2 and 3 on the other eye's (36, 39),
// then nose and lip corners, the rest along the jaw; fractions of the face's crop.
std::array<float, 70> landmarks_from(const FacePoints& p, const cv::Rect& crop) {
    std::vector<int> order{42, 45, 36, 39, 30, 31, 35, 27, 48, 54};
    for (int i = 0; order.size() < 35; ++i) order.push_back(i);
    std::array<float, 70> values{};
    for (size_t i = 0; i < order.size(); ++i) {
        const cv::Point& point = p[static_cast<size_t>(order[i])];
        values[2 * i] = static_cast<float>(point.x - crop.x) / static_cast<float>(crop.width);
        values[2 * i + 1] = static_cast<float>(point.y - crop.y) / static_cast<float>(crop.height);
    }
    return values;
}

// Both crops hold their dlib corners: box B (points 2 and 3) the eye of dlib 36 and 39, box A
// (points 0 and 1) that of dlib 42 and 45.
void expect_eyes_hold_corners(const std::pair<cv::Mat, cv::Mat>& eyes, const FacePoints& p) {
    const cv::Rect b = view_rect(eyes.first);
    const cv::Rect a = view_rect(eyes.second);
    for (int i : {36, 39}) EXPECT_TRUE(b.contains(p[i])) << b << " lacks " << p[i];
    for (int i : {42, 45}) EXPECT_TRUE(a.contains(p[i])) << a << " lacks " << p[i];
    // And each is the box on its dlib corners, cut to the frame (a pixel either way for the
    // single-precision fractions).
    const auto expected = [&](int i, int j) {
        const std::array<int, 4> box =
            MouseController::create_eye_bounding_box(cv::Point2d(p[i]), cv::Point2d(p[j]));
        return cv::Rect(box[0], box[1], box[2], box[3]);
    };
    cv::Size whole;
    cv::Point offset;
    eyes.first.locateROI(whole, offset);
    const cv::Rect bounds(cv::Point(0, 0), whole);
    for (const auto& [got, want] :
         {std::pair{b, expected(36, 39) & bounds}, std::pair{a, expected(42, 45) & bounds}}) {
        EXPECT_NEAR(got.x, want.x, 1) << got << " vs " << want;
        EXPECT_NEAR(got.y, want.y, 1) << got << " vs " << want;
        EXPECT_NEAR(got.br().x, want.br().x, 1) << got << " vs " << want;
        EXPECT_NEAR(got.br().y, want.br().y, 1) << got << " vs " << want;
    }
}

TEST_F(GazePipelineOnPhotos, AstronautThroughTheFourSteps) {
    VANTOR_REQUIRE_FIXTURE(face_predictor());
    const cv::Mat frame = astronaut_frame(80);
    const cv::Mat before = frame.clone();
    const std::optional<FacePoints> points = dlib_points(frame);
    ASSERT_TRUE(points.has_value());

    const std::vector<FaceResult> found = all_faces(frame);
    ASSERT_EQ(found.size(), 1u);
    const cv::Rect crop = region_rect(found[0], 640, 480);
    const std::array<float, 70> landmarks = landmarks_from(*points, crop);
    const std::unique_ptr<ProcessOnFrame> process = pipeline(landmarks);

    const std::vector<FaceResult> faces = process->face_detector_process(frame);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(warnings_.str(), "");
    const cv::Rect2f box(faces[0].position[0], faces[0].position[1], faces[0].size[0],
                         faces[0].size[1]);
    for (int i = 27; i < 68; ++i) {  // nose, eyes, mouth
        EXPECT_TRUE(box.contains(cv::Point2f((*points)[i]))) << "point " << i << " outside " << box;
    }

    const HeadResult head = process->head_position_estimator_process(frame, faces);
    for (float angle : head.angles()) EXPECT_LT(std::abs(angle), 20.0f);

    const std::vector<LandMarkResult> marks = process->face_landmark_detector_process(frame, faces);
    ASSERT_EQ(marks.size(), 1u);
    ASSERT_EQ(marks[0].points.size(), 35u);
    for (size_t i = 0; i < 35; ++i) {
        EXPECT_EQ(marks[0].points[i], cv::Vec2f(landmarks[2 * i], landmarks[2 * i + 1])) << i;
    }

    const MouseController controller{GazeArgs()};
    const auto eyes = controller.landmark_post_processing(marks[0], faces, frame);
    ASSERT_TRUE(eyes.has_value());
    expect_eyes_hold_corners(*eyes, *points);

    const std::vector<float> angles = head.angles();
    const std::vector<OutputMap> gaze =
        process->gaze_estimation_process(angles, eyes->second, eyes->first);
    ASSERT_EQ(gaze_log_->runs, 1);
    const inference::Network& net = *process->gaze_estimator().device_model();
    const auto& sent = gaze_log_->inputs[0];
    EXPECT_EQ(sent[net.input_index("right_eye_image")],
              to_floats(GazeEstimator::prepare_eye(eyes->second)));
    EXPECT_EQ(sent[net.input_index("left_eye_image")],
              to_floats(GazeEstimator::prepare_eye(eyes->first)));
    EXPECT_EQ(sent[net.input_index("head_pose_angles")], angles);
    ASSERT_EQ(gaze.size(), 1u);
    const std::vector<float>& v = gaze[0].at("gaze_vector").values;
    ASSERT_GE(v.size(), 3u);
    EXPECT_LT(v[2], -0.9f) << v[0] << ", " << v[1] << ", " << v[2];
    EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0.0);
}

TEST_F(GazePipelineOnPhotos, FaceBoxPastTheRightEdgeStillPutsTheEyeBoxesOnTheEyes) {
    VANTOR_REQUIRE_FIXTURE(face_predictor());
    const std::vector<FaceResult> centred = all_faces(astronaut_frame(80));
    ASSERT_EQ(centred.size(), 1u);
    // Shift the photo so that the grown face box ends a few columns past the right edge.
    const float far = centred[0].position[0] + centred[0].size[0];
    const cv::Mat frame = astronaut_frame(80 + static_cast<int>(640.0f - far) + 12);
    const std::optional<FacePoints> points = dlib_points(frame);
    ASSERT_TRUE(points.has_value());
    const std::vector<FaceResult> found = all_faces(frame);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_GT(found[0].position[0] + found[0].size[0], 640.0f);

    const auto process = pipeline(landmarks_from(*points, region_rect(found[0], 640, 480)));
    const std::vector<FaceResult> faces = process->face_detector_process(frame);
    ASSERT_EQ(faces.size(), 1u);
    const std::vector<LandMarkResult> marks = process->face_landmark_detector_process(frame, faces);
    ASSERT_EQ(marks.size(), 1u);
    const auto eyes = MouseController(GazeArgs()).landmark_post_processing(marks[0], faces, frame);
    ASSERT_TRUE(eyes.has_value());
    expect_eyes_hold_corners(*eyes, *points);
}

TEST_F(GazePipelineOnPhotos, PointsBeyondTheTopLeftCornerGiveACropClippedThere) {
    const cv::Mat frame = astronaut_frame(80);
    const std::vector<FaceResult> found = all_faces(frame);
    ASSERT_EQ(found.size(), 1u);
    const cv::Rect crop = region_rect(found[0], 640, 480);
    std::array<float, 70> values{};
    values.fill(0.5f);
    // Points 0 and 1 at the pixels (-5, -5) and (15, -5); 2 and 3 inside the face.
    const float fractions[] = {(-5.0f - crop.x) / crop.width,
                               (-5.0f - crop.y) / crop.height,
                               (15.0f - crop.x) / crop.width,
                               (-5.0f - crop.y) / crop.height,
                               0.3f,
                               0.4f,
                               0.45f,
                               0.4f};
    std::copy(std::begin(fractions), std::end(fractions), values.begin());
    const auto process = pipeline(values);
    const std::vector<FaceResult> faces = process->face_detector_process(frame);
    ASSERT_EQ(faces.size(), 1u);
    const std::vector<LandMarkResult> marks = process->face_landmark_detector_process(frame, faces);
    ASSERT_EQ(marks.size(), 1u);
    const auto eyes = MouseController(GazeArgs()).landmark_post_processing(marks[0], faces, frame);
    ASSERT_TRUE(eyes.has_value());
    const cv::Rect a = view_rect(eyes->second);
    EXPECT_EQ(a.tl(), cv::Point(0, 0));
    // The square of side 36 centred on (5, -5): 23 columns and 13 rows inside, give or take
    // the single-precision rounding of the fractions.
    EXPECT_NEAR(a.width, 23, 1);
    EXPECT_NEAR(a.height, 13, 1);
}

TEST_F(GazePipelineOnPhotos, TwoFacesKeepTheFirstWithAWarning) {
    const cv::Mat photo = load_photo("astronaut.png");
    cv::Mat frame;
    cv::hconcat(photo, photo, frame);
    const std::vector<FaceResult> found = all_faces(frame);
    ASSERT_EQ(found.size(), 2u);
    const auto process = pipeline();
    const std::vector<FaceResult> kept = process->face_detector_process(frame);
    EXPECT_EQ(warnings_.str(), "Too many faces for processing. Will be processed only 1 of 2.\n");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].position, found[0].position);
    EXPECT_EQ(kept[0].size, found[0].size);

    // A grey frame has no face.
    warnings_.str("");
    EXPECT_TRUE(
        process->face_detector_process(cv::Mat(480, 640, CV_8UC3, cv::Scalar(128, 128, 128)))
            .empty());
    EXPECT_EQ(warnings_.str(), "");
}

TEST_F(GazePipelineOnPhotos, FindsTheFrontalFaceOnTheLeftOfTheBasketballPhoto) {
    const cv::Mat frame = load_photo("basketball1.png");
    const auto process = pipeline();
    const std::vector<FaceResult> faces = process->face_detector_process(frame);
    ASSERT_EQ(faces.size(), 1u);
    const cv::Point2f centre(faces[0].position[0] + faces[0].size[0] / 2,
                             faces[0].position[1] + faces[0].size[1] / 2);
    EXPECT_TRUE(
        cv::Rect2f(0.10f * frame.cols, 0.17f * frame.rows, 0.08f * frame.cols, 0.14f * frame.rows)
            .contains(centre))
        << centre;
}

}  // namespace
}  // namespace vantor::eye::gaze_pipeline_real_test
