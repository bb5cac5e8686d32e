#pragma once
// What a pose tracker gives per frame, and the face the body module sees of it (so a test can
// put a scripted pose in its place).

#include <opencv2/core/mat.hpp>
#include <optional>
#include <vector>

#include "inference/mediapipe/normalized_rect.hpp"

namespace vantor::mediapipe {

struct PoseLandmark {
    // Normalised to the frame's width and height; may lie outside 0..1.
    double x = 0.0;
    double y = 0.0;
    // Depth relative to the hips' centre on roughly the scale of x (smaller is nearer).
    double z = 0.0;
    // Probability that the point is visible (not hidden); smoothed in a video stream.
    double visibility = 0.0;
    // Probability that the point lies inside the frame.
    double presence = 0.0;
};

struct TrackedPose {
    // The pose's presence probability in its region.
    double presence = 0.0;
    // The 33 body points in the landmark model's order: nose, eyes (inner, centre, outer; the
    // subject's left first), ears, mouth corners, shoulders, elbows, wrists, pinkies, index
    // fingers, thumbs, hips, knees, ankles, heels and foot tips, each pair left before right.
    std::vector<PoseLandmark> landmarks;
    // The region the landmarks were found in.
    NormalizedRect roi;
};

class PoseTracking {
  public:
    virtual ~PoseTracking() = default;

    // One frame (8-bit RGB); frames of one stream come in order. The most prominent person's
    // pose, or nothing.
    virtual std::optional<TrackedPose> process(const cv::Mat& rgb_image) = 0;

  protected:
    PoseTracking() = default;
    PoseTracking(const PoseTracking&) = default;
    PoseTracking& operator=(const PoseTracking&) = default;
};

}  // namespace vantor::mediapipe
