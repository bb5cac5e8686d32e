#pragma once
// Finds the most prominent person in each camera frame and writes, under the body part "body",
// nothing (nobody found), the five extremity points (a person found but neither ankle visible
// enough), or the 33 pose points in the pose model's order followed by the five extremities.
// Each point is [x in pixels, y in pixels, z as the tracker gives it], not clamped to the frame.

#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/module.hpp"
#include "inference/mediapipe/pose_tracking.hpp"

namespace vantor {

class BodyLandmarkDetector : public LandmarkDetector {
  public:
    // Builds a tracker for a video stream on pose_detection and pose_landmark_full under
    // data_path()/ml_models/mediapipe/ (both confidences 0.6, smoothing on; FileNotFoundError
    // naming a missing file), then reads "modules/body/ankle_visibility_threshold".
    BodyLandmarkDetector();
    // Uses `tracker` in place of the models; reads the setting as above.
    explicit BodyLandmarkDetector(std::unique_ptr<mediapipe::PoseTracking> tracker);

    // `image`: the mirrored 8-bit BGR camera frame, left unchanged; an empty frame adds
    // nothing.
    void get_raw_data(RawData& raw_data, const cv::Mat& image) override;

    // Pose index and name of the 33 pose points, in the order they are written.
    const std::vector<std::pair<int, std::string>>& landmark_names() const {
        return landmark_names_;
    }
    // Name and copied pose index of the five extremities, in the order they are written. Left
    // and right swap: the frame is mirrored, so the user's left hand is the pose's right wrist.
    const std::vector<std::pair<int, std::string>>& extremity_names() const {
        return extremity_names_;
    }
    double ankle_visibility_threshold() const { return ankle_visibility_threshold_; }

    static constexpr double kMinDetectionConfidence = 0.6;
    static constexpr double kMinTrackingConfidence = 0.6;
    // The most threads the tracker's networks compute on, taken from the process's budget
    // where it allows pools (ThreadBudget::pool_threads), else one.
    static constexpr int kMaxTrackerThreads = 2;

  private:
    std::unique_ptr<mediapipe::PoseTracking> pose_;
    std::vector<std::pair<int, std::string>> landmark_names_;
    std::vector<std::pair<int, std::string>> extremity_names_;
    double ankle_visibility_threshold_ = 0.0;
    // Reused for every frame's colour conversion.
    cv::Mat rgb_;
};

}  // namespace vantor
