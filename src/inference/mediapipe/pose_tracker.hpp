#pragma once
// One person's body in a video stream or in single images: pose detection finds the person,
// the landmark model finds 33 body points and two alignment points, and in a stream the
// smoothed alignment points give the region to look at in the next frame, so the detector
// runs only after a frame without a pose.
//
// Smoothing in a stream (never in static mode): visibilities through a low-pass filter,
// coordinates through one-euro filters whose speeds are relative to the body's size. The
// filters see synthetic time, 1/30 s per processed frame whatever the camera's rate, as the
// reference pipeline's own driver does. After a frame without a pose the coordinate filters
// start afresh; the visibility filters keep their state (they only ever see frames with a
// pose, as in the reference pipeline).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "inference/mediapipe/landmark_filters.hpp"
#include "inference/mediapipe/pose_landmark_model.hpp"
#include "inference/mediapipe/pose_tracking.hpp"
#include "inference/mediapipe/ssd_detector.hpp"

namespace vantor::mediapipe {

enum class PoseModelComplexity { lite, full, heavy };

// The filters of a stream, with the reference pipeline's numbers.
struct PoseSmoothingOptions {
    // Visibility of every point: out = α·in + (1 − α)·out.
    double visibility_alpha = 0.1;
    // The 33 body points (pixels, speeds relative to the body's size).
    OneEuroParameters landmarks{30.0, 0.05, 80.0, 1.0};
    // The two alignment points, filtered in every stream (the region follows them).
    OneEuroParameters alignment{30.0, 0.01, 10.0, 1.0};
    // Synthetic time between two processed frames.
    std::int64_t frame_interval_ns = 33'333'000;
};

struct PoseTrackerOptions {
    // Every frame is a new image: always detect, never track, never smooth.
    bool static_image_mode = false;
    PoseModelComplexity model_complexity = PoseModelComplexity::full;
    // Smooth the body points in a stream (the alignment points are always smoothed).
    bool smooth_landmarks = true;
    // Pose detections scoring below this are ignored.
    double min_detection_confidence = 0.5;
    // A pose whose presence is not above this is dropped (and no longer tracked).
    double min_tracking_confidence = 0.5;
    // Threads each network computes on, the calling thread included.
    int threads = 1;
    PoseSmoothingOptions smoothing;
    // How the frame is resampled into the detector's input and the region into the landmark
    // model's, both alike. Texel centres give the landmarks of MediaPipe's own Pose solution,
    // whose image transforms run on the GPU; pixel corners those of its CPU graph, whose crops
    // are OpenCV warps of 8-bit pixels. On a half-body photo the full model's face and shoulder
    // points differ by up to 0.7 % of the image diagonal between the two.
    CropSampling crop_sampling = CropSampling::texel_centres;
};

// The detector's numbers for pose_detection.tflite: 224×224 input in −1..1 (letterbox bars −1),
// strides 8, 16, 32, 32, 32 (2254 anchors), four keypoints, weighted suppression at IoU 0.3.
SsdDetectorOptions pose_detector_options(double min_score, int threads,
                                         CropSampling sampling = CropSampling::texel_centres);

class PoseTracker : public PoseTracking {
  public:
    // `model_folder` holds pose_detection.tflite and pose_landmark_<lite|full|heavy>.tflite.
    // ValueError for options out of range (naming the option); FileNotFoundError naming a
    // missing model file.
    PoseTracker(const std::filesystem::path& model_folder, const PoseTrackerOptions& options);

    // ValueError for an empty frame or one that is not 8-bit three-channel.
    std::optional<TrackedPose> process(const cv::Mat& rgb_image) override;

    // Forgets the tracked region and every filter's history: the next frame starts afresh.
    void reset();
    // How often the pose detector ran since construction.
    std::int64_t detector_runs() const { return detector_runs_; }
    const PoseTrackerOptions& options() const { return options_; }

    static std::filesystem::path detection_model_file(const std::filesystem::path& model_folder);
    static std::filesystem::path landmark_model_file(const std::filesystem::path& model_folder,
                                                     PoseModelComplexity complexity);

  private:
    void lose_track();

    PoseTrackerOptions options_;
    std::unique_ptr<SsdDetector> detector_;
    std::unique_ptr<PoseLandmarkModel> landmark_model_;
    std::optional<NormalizedRect> tracked_;
    LandmarksSmoother landmark_smoother_;
    LandmarksSmoother alignment_smoother_;
    VisibilitySmoother visibility_smoother_;
    std::int64_t frames_ = 0;
    std::int64_t detector_runs_ = 0;
};

}  // namespace vantor::mediapipe
