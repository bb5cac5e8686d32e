#pragma once
// What a hand tracker gives per frame, and the face the hand module sees of it (so a test can
// put scripted hands in its place).

#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "inference/mediapipe/landmark_projection.hpp"
#include "inference/mediapipe/normalized_rect.hpp"

namespace vantor::mediapipe {

struct TrackedHand {
    // "Left" or "Right", as defined for a mirrored (selfie) frame.
    std::string label;
    // The label's probability, at least 0.5.
    double handedness_score = 0.0;
    double presence = 0.0;
    // 21 points in the landmark model's order: wrist, thumb CMC/MCP/IP/tip, then MCP, PIP, DIP
    // and tip of the index, middle, ring and pinky fingers. x, y normalised to the frame, z
    // relative to the wrist on the scale of x (smaller is nearer the camera).
    std::vector<Landmark> landmarks;
    // The same points in metres around the hand's centre.
    std::vector<Landmark> world_landmarks;
    // The region the landmarks were found in.
    NormalizedRect roi;
};

class HandTracking {
  public:
    virtual ~HandTracking() = default;

    // One frame (8-bit RGB); frames of one stream come in order. The hands found, in the
    // tracker's output order.
    virtual std::vector<TrackedHand> process(const cv::Mat& rgb_image) = 0;

  protected:
    HandTracking() = default;
    HandTracking(const HandTracking&) = default;
    HandTracking& operator=(const HandTracking&) = default;
};

}  // namespace vantor::mediapipe
