/*
 * Turns each camera frame into the "body" landmarks of RawData through a pose tracker. The default
 * constructor leases threads from the process budget, builds the tracker on the models folder and
 * wraps both in LeasedPoseTracker, so the lease lives as long as the tracker. Each get_raw_data
 * call converts BGR to RGB into a reused buffer and asks the tracker for a pose. It then scales x
 * and y to pixels and writes the 33 pose points only when an ankle is visible enough, followed by
 * the five extremity copies.
 */
#include "body_module/body_landmark_detector.hpp"

#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "data_path.hpp"
#include "inference/mediapipe/pose_tracker.hpp"
#include "inference/thread_budget.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

// Pose indices of the ankles, matching left_ankle and right_ankle in landmark_names_; their
// visibility decides whether the 33 pose points are written.
constexpr int kLeftAnkle = 27;
constexpr int kRightAnkle = 28;

// The pose tracker runs its two networks one after the other: one stream. Its threads come from
// the process's budget and go back when the tracker goes.
class LeasedPoseTracker : public mediapipe::PoseTracking {
  public:
    LeasedPoseTracker(inference::ThreadLease lease,
                      std::unique_ptr<mediapipe::PoseTracking> tracker)
        : lease_(std::move(lease)), tracker_(std::move(tracker)) {}
    std::optional<mediapipe::TrackedPose> process(const cv::Mat& rgb_image) override {
        return tracker_->process(rgb_image);
    }

  private:
    // Declared before tracker_, so the members are destroyed in reverse and the tracker is gone
    // before its threads return to the budget.
    inference::ThreadLease lease_;
    std::unique_ptr<mediapipe::PoseTracking> tracker_;
};

std::unique_ptr<mediapipe::PoseTracking> default_tracker() {
    auto& budget = inference::ThreadBudget::process();
    // The tracker computes on the thread count of the lease's first stream, which is at most
    // kMaxTrackerThreads where the budget allows pools.
    auto lease = budget.lease(1, budget.pool_threads(BodyLandmarkDetector::kMaxTrackerThreads));
    mediapipe::PoseTrackerOptions options;
    options.static_image_mode = false;
    options.model_complexity = mediapipe::PoseModelComplexity::full;
    options.smooth_landmarks = true;
    options.min_detection_confidence = BodyLandmarkDetector::kMinDetectionConfidence;
    options.min_tracking_confidence = BodyLandmarkDetector::kMinTrackingConfidence;
    options.threads = lease.streams().front();
    auto tracker =
        std::make_unique<mediapipe::PoseTracker>(data_path() / "ml_models" / "mediapipe", options);
    return std::make_unique<LeasedPoseTracker>(std::move(lease), std::move(tracker));
}

}  // namespace

BodyLandmarkDetector::BodyLandmarkDetector() : BodyLandmarkDetector(default_tracker()) {}

BodyLandmarkDetector::BodyLandmarkDetector(std::unique_ptr<mediapipe::PoseTracking> tracker)
    : pose_(std::move(tracker)),
      landmark_names_{
          {0, "nose"},
          {1, "left_eye_inner"},
          {2, "left_eye"},
          {3, "left_eye_outer"},
          {4, "right_eye_inner"},
          {5, "right_eye"},
          {6, "right_eye_outer"},
          {7, "left_ear"},
          {8, "right_ear"},
          {9, "mouth_left"},
          {10, "mouth_right"},
          {11, "left_shoulder"},
          {12, "right_shoulder"},
          {13, "left_elbow"},
          {14, "right_elbow"},
          {15, "left_wrist"},
          {16, "right_wrist"},
          {17, "left_pinky"},
          {18, "right_pinky"},
          {19, "left_index"},
          {20, "right_index"},
          {21, "left_thumb"},
          {22, "right_thumb"},
          {23, "left_hip"},
          {24, "right_hip"},
          {25, "left_knee"},
          {26, "right_knee"},
          {27, "left_ankle"},
          {28, "right_ankle"},
          {29, "left_heel"},
          {30, "right_heel"},
          {31, "left_foot_index"},
          {32, "right_foot_index"},
      },
      extremity_names_{
          {0, "nose_extremity"},         {16, "left_wrist_extremity"},
          {15, "right_wrist_extremity"}, {28, "left_ankle_extremity"},
          {27, "right_ankle_extremity"},
      } {
    // A null tracker is rejected at construction, so get_raw_data never checks pose_.
    if (!pose_) throw ValueError("A body landmark detector needs a pose tracker");
    // Read once here: a later change to the setting reaches only detectors built afterwards.
    ankle_visibility_threshold_ = settings::number("modules/body/ankle_visibility_threshold");
}

void BodyLandmarkDetector::get_raw_data(RawData& raw_data, const cv::Mat& image) {
    if (image.empty()) return;
    cv::cvtColor(image, rgb_, cv::COLOR_BGR2RGB);
    const auto pose = pose_->process(rgb_);
    if (!pose) return;
    const auto& points = pose->landmarks;
    // The pose must carry at least the 33 named points, because they are indexed directly by pose
    // index below.
    if (points.size() < landmark_names_.size()) {
        throw IndexError(std::vector<std::string>{"Pose has ", std::to_string(points.size()),
                                                  " landmarks, needs 33"});
    }
    const double width = image.cols;
    const double height = image.rows;
    // x and y are scaled by the frame size and z is kept: an x of 0.25 on a 640-pixel-wide frame
    // becomes 160.
    const auto add = [&](int index, const std::string& name) {
        const auto& p = points[static_cast<std::size_t>(index)];
        raw_data.add_landmark("body", name, std::vector<double>{p.x * width, p.y * height, p.z});
    };
    // Strictly above the threshold, on either ankle: with a threshold of 0.5, visibilities of 0.5
    // and 0.4 write only the extremities.
    if (points[kLeftAnkle].visibility > ankle_visibility_threshold_ ||
        points[kRightAnkle].visibility > ankle_visibility_threshold_) {
        for (const auto& [index, name] : landmark_names_) add(index, name);
    }
    // Written whenever a pose is found, after any pose points; each is a copy of its pose point
    // under the extremity name.
    for (const auto& [index, name] : extremity_names_) add(index, name);
}

}  // namespace vantor
