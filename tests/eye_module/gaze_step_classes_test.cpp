// The step classes on scripted networks: each runs its network once per call and gives the same
// record as its wrapper's request queue, without touching that queue; the frame steps take the
// direct path only while no request started through a wrapper waits in its queue.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <sstream>

#include "core/errors.hpp"
#include "eye_module/core/face_detector.hpp"
#include "eye_module/core/gaze_estimator.hpp"
#include "eye_module/core/gaze_steps.hpp"
#include "eye_module/core/head_pos_estimator.hpp"
#include "eye_module/core/landmarks_detector.hpp"
#include "eye_module/process_on_frame.hpp"
#include "eye_module/utils/helper.hpp"
#include "gaze_fakes.hpp"

namespace vantor::eye::gaze_step_classes_test {
namespace {

std::vector<float> face_rows(float confidence, float x0, float y0, float x1, float y1) {
    return {0.0f, 1.0f, confidence, x0, y0, x1, y1};
}

void expect_same_faces(const std::vector<FaceResult>& a, const std::vector<FaceResult>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].confidence, b[i].confidence);
        EXPECT_EQ(a[i].position, b[i].position);
        EXPECT_EQ(a[i].size, b[i].size);
    }
}

cv::Mat random_planar(int rows, int cols) {
    cv::Mat image(rows, cols, CV_8UC3);
    cv::randu(image, 0, 256);
    return to_planar(image);
}

TEST(GazeSteps, GiveTheQueuesRecordsAndLeaveTheQueueAsItWas) {
    const cv::Mat planar = random_planar(90, 120);
    const FaceResult region(std::vector<float>{0, 1, 0.9f, 10, 20, 40, 50});

    auto face_net = testing::scripted_face_network(3);
    const auto face_log = face_net->log();
    face_net->answer(0, face_rows(0.9f, 0.1f, 0.2f, 0.5f, 0.7f));
    FaceDetector face(std::move(face_net), 0.5, 1.15);
    face.deploy();
    const std::vector<FaceResult> direct_faces = face.step()(planar);
    EXPECT_EQ(face.active_requests(), 0);
    EXPECT_TRUE(face.outputs().empty());
    face.start_async(planar);
    expect_same_faces(direct_faces, face.get_roi_proposals(planar));
    ASSERT_EQ(face_log->runs, 2);
    EXPECT_EQ(face_log->inputs[0], face_log->inputs[1]);

    auto head_net = testing::scripted_head_network();
    const auto head_log = head_net->log();
    head_net->answer(0, {12.5f});
    head_net->answer(1, {-3.0f});
    head_net->answer(2, {0.5f});
    HeadPosEstimator head(std::move(head_net));
    head.deploy();
    EXPECT_EQ(head.step()(planar, region).angles(), (std::vector<float>{12.5f, -3.0f, 0.5f}));
    EXPECT_EQ(head.active_requests(), 0);
    head.start_async(planar, {region});
    EXPECT_EQ(head.get_head_position().angles(), (std::vector<float>{12.5f, -3.0f, 0.5f}));
    ASSERT_EQ(head_log->runs, 2);
    EXPECT_EQ(head_log->inputs[0], head_log->inputs[1]);

    auto landmark_net = testing::scripted_landmark_network(10);
    const auto landmark_log = landmark_net->log();
    landmark_net->answer(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    LandmarksDetector landmarks(std::move(landmark_net));
    landmarks.deploy();
    const LandMarkResult points = landmarks.step()(planar, region);
    EXPECT_EQ(points.right_lip_corner, cv::Vec2f(8, 9));
    landmarks.start_async(planar, {region});
    const std::vector<LandMarkResult> queued = landmarks.get_landmarks();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].points, points.points);
    EXPECT_EQ(landmark_log->inputs[0], landmark_log->inputs[1]);
    // A region with nothing in it fails before the network runs.
    const FaceResult outside(std::vector<float>{0, 1, 0.9f, 200, 10, 50, 50});
    EXPECT_THROW(landmarks.step()(planar, outside), ValueError);
    EXPECT_EQ(landmark_log->runs, 2);

    auto gaze_net = testing::scripted_gaze_network();
    const auto gaze_log = gaze_net->log();
    gaze_net->answer(0, {0.25f, -0.5f, 0.75f});
    GazeEstimator gaze(std::move(gaze_net));
    gaze.deploy();
    const cv::Mat right(20, 24, CV_8UC3, cv::Scalar(1, 2, 3));
    const cv::Mat left(16, 16, CV_8UC3, cv::Scalar(4, 5, 6));
    const std::vector<float> angles{1, 2, 3};
    EXPECT_EQ(gaze.step()(angles, right, left), (std::vector<float>{0.25f, -0.5f, 0.75f}));
    gaze.start_async(angles, right, left);
    const std::vector<OutputMap> out = gaze.get_gaze_vector();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].at("gaze_vector").values, (std::vector<float>{0.25f, -0.5f, 0.75f}));
    EXPECT_EQ(gaze_log->inputs[0], gaze_log->inputs[1]);
    const std::vector<float> two_angles{1, 2};
    EXPECT_THROW(gaze.step()(two_angles, right, left), ValueError);
    EXPECT_EQ(gaze_log->runs, 2);
}

TEST(GazeSteps, AFrameStepHandsOverARequestStartedThroughItsWrapper) {
    testing::ScriptedPipeline pipeline;
    ProcessOnFrame& p = *pipeline.process;
    const cv::Mat planar = random_planar(120, 160);

    // Started through the wrapper on a left face: the frame step gets that request's faces, as
    // the full queue refuses its own, and leaves the queue empty.
    pipeline.face->answer(0, face_rows(0.9f, 0.1f, 0.1f, 0.3f, 0.4f));
    p.face_detector().start_async(planar);
    pipeline.face->answer(0, face_rows(0.9f, 0.6f, 0.1f, 0.8f, 0.4f));
    const std::vector<FaceResult> handed_over = p.face_detector_process(planar);
    ASSERT_EQ(handed_over.size(), 1u);
    EXPECT_LT(handed_over[0].position[0], 80.0f);
    EXPECT_EQ(p.face_detector().active_requests(), 0);
    // With the queue empty the step runs on this frame: the right face.
    const std::vector<FaceResult> faces = p.face_detector_process(planar);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_GT(faces[0].position[0], 80.0f);

    // Regions past the queue run nothing, yet one the network could not read fails the step.
    const FaceResult outside(std::vector<float>{0, 1, 0.9f, 500, 10, 50, 50});
    EXPECT_THROW(p.head_position_estimator_process(planar, {faces[0], outside}), ValueError);
    EXPECT_THROW(p.face_landmark_detector_process(planar, {faces[0], outside}), ValueError);
    EXPECT_EQ(pipeline.head_log->runs, 0);
    p.head_position_estimator_process(planar, {faces[0], faces[0]});
    EXPECT_EQ(pipeline.head_log->runs, 1);
    EXPECT_THROW(p.head_position_estimator_process(planar, {}), RuntimeError);
}

}  // namespace
}  // namespace vantor::eye::gaze_step_classes_test
