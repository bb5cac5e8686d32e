#pragma once
// The gaze pipeline's steps on one frame: face detection, head pose, face landmarks and gaze,
// each on its own network, one after another on the calling thread. The face step gives the
// face regions it found (at most kQueueSize); the caller hands them to the head-pose and
// landmark steps of the same frame. The image steps take the camera image or, prepared once for
// all of them, its planar frame. Everything here belongs to the thread that processes the eye
// module's frame: no locks.

#include <iosfwd>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <span>
#include <vector>

#include "eye_module/core/face_detector.hpp"
#include "eye_module/core/gaze_estimator.hpp"
#include "eye_module/core/head_pos_estimator.hpp"
#include "eye_module/core/landmarks_detector.hpp"
#include "eye_module/core/result_objs.hpp"
#include "eye_module/gaze_args.hpp"
#include "eye_module/utils/ie_module.hpp"
#include "inference/thread_budget.hpp"

namespace vantor::eye {

struct ProcessOnFrameOptions {
    // Threads the face-detection network computes on; inference::kAutomaticThreads holds a lease
    // of the process's thread budget (one stream: the four networks never run at the same time)
    // for the object's life. The three networks on 60 x 60 crops compute on the calling thread
    // alone: they gain nothing from a pool.
    int threads = inference::kAutomaticThreads;
    // (topology path, options with the threads) -> network, called once the device is checked.
    inference::NetworkLoader loader = {};  // empty: load_iecore
    std::ostream* log = nullptr;           // where the warning goes; null: standard error
};

class ProcessOnFrame {
  public:
    // The most face regions a face step passes on; also every wrapper's queue size.
    static constexpr int kQueueSize = 1;

    // Checks every field of `args` and `options` first: ValueError "The gaze setting <field>
    // <problem>" (e.g. "GazeArgs::t_fd must be a confidence within [0, 1], not 2"), with nothing
    // loaded or leased. Then loads the four networks (face, head pose, landmarks, gaze, in this
    // order), wraps and deploys them. A missing or unfit model file fails here (see load_iecore
    // and the wrappers).
    explicit ProcessOnFrame(const GazeArgs& args, ProcessOnFrameOptions options = {});

    // An image rows x columns x channels as the planar frame (1, channels, rows, columns).
    static cv::Mat frame_pre_process(const cv::Mat& frame);

    // `frame` of the three image steps: the image, or its planar frame from frame_pre_process
    // (four axes), which is used as it is.
    // Image -> the faces, at most kQueueSize, in the detector's order. More faces than that: the
    // warning "Too many faces for processing. Will be processed only <kept> of <found>." on one
    // line.
    std::vector<FaceResult> face_detector_process(const cv::Mat& frame);
    // Image and the face step's regions -> the head pose of the first region (RuntimeError
    // without one).
    HeadResult head_position_estimator_process(const cv::Mat& frame,
                                               const std::vector<FaceResult>& regions);
    // Image and the face step's regions -> one record per region up to kQueueSize (empty
    // without one).
    std::vector<LandMarkResult> face_landmark_detector_process(
        const cv::Mat& frame, const std::vector<FaceResult>& regions);
    // The gaze network's output maps (one, with "gaze_vector"): `head_position` yaw, pitch,
    // roll; the eye images of any size (not empty).
    std::vector<OutputMap> gaze_estimation_process(std::span<const float> head_position,
                                                   const cv::Mat& right_eye,
                                                   const cv::Mat& left_eye);

    FaceDetector& face_detector() { return *face_detector_; }
    HeadPosEstimator& head_estimator() { return *head_estimator_; }
    LandmarksDetector& landmarks_detector() { return *landmarks_detector_; }
    GazeEstimator& gaze_estimator() { return *gaze_estimator_; }
    // Threads the face-detection network computes on (the others compute on one).
    int threads() const { return threads_; }

  private:
    std::optional<inference::ThreadLease> lease_;
    int threads_ = 1;
    std::ostream* log_ = nullptr;
    std::unique_ptr<FaceDetector> face_detector_;
    std::unique_ptr<HeadPosEstimator> head_estimator_;
    std::unique_ptr<LandmarksDetector> landmarks_detector_;
    std::unique_ptr<GazeEstimator> gaze_estimator_;
};

}  // namespace vantor::eye
