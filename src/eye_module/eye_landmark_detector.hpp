#pragma once
// Finds the first face of each frame with the gaze pipeline and writes the ten "eye" landmarks:
// "headBox_tl", "headBox_br" (the face box corners in pixels), "headPos" (yaw, pitch, roll),
// the five face points "left_eye_OpenVino", "right_eye_OpenVino", "nose_tip_OpenVino",
// "left_lip_corner_OpenVino", "right_lip_corner_OpenVino" (fractions of the face box),
// "eye_gaze" (the gaze network's vector) and "nose3D" (the 3-D nose point in centimetres,
// distance first, or empty when the pose network finds nobody).
//
// The frame is mirrored first: the camera mirrored it already, so the networks see the scene as
// the webcam captured it, and every coordinate refers to that mirrored copy. A frame gets all
// ten landmarks or none.

#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <vector>

#include "core/module.hpp"
#include "core/raw_data.hpp"
#include "eye_module/core/result_objs.hpp"
#include "eye_module/gaze_args.hpp"
#include "eye_module/mouse_controller.hpp"
#include "eye_module/process_on_frame.hpp"
#include "inference/side_stream.hpp"
#include "inference/thread_budget.hpp"

namespace vantor {

class EyeLandmarkDetector : public LandmarkDetector {
  public:
    // The 3-D nose point of a mirrored frame: (distance, horizontal, vertical), centimetres;
    // empty when nobody is found.
    using NoseSource = std::function<std::vector<float>(const cv::Mat& mirrored_frame)>;
    // Makes the nose source of a new detector (loading what it needs).
    using NoseSourceFactory = std::function<NoseSource()>;

    // Where the 3-D pose network runs within a frame.
    enum class PoseOrder {
        // After the gaze steps, on the calling thread.
        sequential,
        // On a thread of its own while the calling thread runs the gaze steps. The frame's
        // landmarks are those of the sequential order; the pose network then also runs on
        // frames without a face, whose result is dropped.
        beside,
        // Beside where the thread budget has two streams of threads and four cores or more,
        // else sequential. Explicit threads (pipeline.threads) mean sequential.
        automatic,
    };

    struct Options {
        // Threads, network loader and where the pipeline's warning goes.
        // inference::kAutomaticThreads: one lease for the gaze networks and the default 3-D pose
        // network together (one stream shared in turn, or one stream each beside each other).
        eye::ProcessOnFrameOptions pipeline;
        // Empty: the 3-D pose network with its fixed settings (only_nose), on the threads of
        // its stream (explicit pipeline threads: as many), loaded by the pipeline's loader.
        NoseSourceFactory nose_source;
        PoseOrder pose_order = PoseOrder::automatic;
        // Where automatic threads come from; null: the process's thread budget.
        inference::ThreadBudget* budget = nullptr;
    };

    // Replaces the options with which detectors built without any take (an empty value
    // restores the defaults). Detectors built earlier keep theirs. For hosts and tests that
    // build the module through the module table.
    static void set_default_options(std::optional<Options> options);

    // With the options set above (or the defaults): the gaze arguments, the four gaze networks,
    // the eye-box cutter and the nose source, in this order. Slow: loads five networks. A
    // missing or unfit file fails here with the loader's error.
    EyeLandmarkDetector();
    explicit EyeLandmarkDetector(Options options);

    // `image`: the frame as the module gets it, 8-bit BGR (anything else is a ValueError),
    // left unchanged. Adds the ten landmarks of the first face, or nothing: no face, a face
    // box with no pixels inside the frame, or eye boxes that leave nothing to cut add nothing
    // and raise nothing. Errors of the networks propagate, with nothing added.
    void get_raw_data(RawData& raw_data, const cv::Mat& image) override;

    // The steps of get_raw_data, on the mirrored frame (the image steps: the image or its planar
    // frame, which get_raw_data prepares once). Each network step finishes before the next
    // starts; the head-pose and landmark steps work on the faces the face step gave.
    std::vector<eye::FaceResult> check_face_(const cv::Mat& mirrored);
    std::vector<double> process_head_pos_(const cv::Mat& mirrored,
                                          const std::vector<eye::FaceResult>& faces);
    std::vector<eye::LandMarkResult> process_face_landmark_(
        const cv::Mat& mirrored, const std::vector<eye::FaceResult>& faces);
    // The gaze network's outputs for the first face's eyes (right eye: the box on points 0 and
    // 1; left eye: the box on points 2 and 3); no value when an eye box leaves nothing to cut.
    std::optional<std::vector<eye::OutputMap>> process_eye_gaze_(
        const std::vector<double>& head_info, const std::vector<eye::LandMarkResult>& landmarks,
        const std::vector<eye::FaceResult>& roi, const cv::Mat& mirrored);
    std::vector<double> process_pose3d_(const cv::Mat& mirrored);

    static void add_headbox_landmark_(RawData& raw_data,
                                      const std::vector<eye::FaceResult>& detections);
    static void add_head_angle_landmark_(RawData& raw_data, const std::vector<double>& head_info);
    static void add_face_landmark_(RawData& raw_data,
                                   const std::vector<eye::LandMarkResult>& landmarks);
    // Row 0 of "gaze_vector" of the first output map.
    static void add_gaze_landmark_(RawData& raw_data, const std::vector<eye::OutputMap>& gaze);
    static void add_pose3d_(RawData& raw_data, const std::vector<double>& pose3d);

    const eye::GazeArgs& my_arg() const { return my_arg_; }
    eye::ProcessOnFrame& my_process() { return *my_process_; }
    // Whether the 3-D pose network runs beside the gaze steps (the order as resolved).
    bool pose_beside() const { return pose_stream_ != nullptr; }

  private:
    // The options with automatic threads resolved, the lease behind them and the pose order.
    struct Plan;
    static Plan plan_(Options options);
    explicit EyeLandmarkDetector(Plan plan);

    // Frame steps with the 3-D pose network after the gaze steps, or beside them.
    void add_landmarks_(RawData& raw_data, const cv::Mat& mirrored);

    // Threads leased for the gaze networks and the default 3-D pose network, if automatic.
    std::optional<inference::ThreadLease> lease_;
    inference::NetworkLoader loader_;  // the pipeline's, for the default 3-D pose network
    // Used by one thread at a time: the thread that runs the eye module's frame (the pose
    // source also by the side stream, while that thread waits for it).
    eye::GazeArgs my_arg_;
    std::unique_ptr<eye::ProcessOnFrame> my_process_;
    eye::MouseController my_mouse_controller_;
    NoseSource my_pose3d_obj_;
    // The mirrored frame, reused from frame to frame.
    cv::Mat mirrored_;
    // The 3-D pose network's thread when it runs beside the gaze steps; declared last, so that
    // it stops before what its job uses goes.
    std::unique_ptr<inference::SideStream> pose_stream_;
};

}  // namespace vantor
