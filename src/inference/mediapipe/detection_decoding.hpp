#pragma once
// Raw detector output (per anchor: box centre offset, box size, keypoint offsets; and a score
// logit) to scored detections in the detector input's normalised coordinates.

#include <span>
#include <vector>

#include "inference/mediapipe/detection.hpp"
#include "inference/mediapipe/ssd_anchors.hpp"

namespace vantor::mediapipe {

struct DetectionDecodingOptions {
    // Raw values are pixels of a square input of this side.
    double scale;
    int num_keypoints;
    // Detections scoring below this are dropped.
    double min_score;
};

// `raw_boxes` holds 4 + 2·num_keypoints values per anchor, `raw_scores` one logit per anchor.
// Scores are the sigmoid of the logit clamped to ±100. Boxes of negative or non-finite size are
// dropped. Output order follows the anchors.
std::vector<Detection> decode_detections(std::span<const float> raw_boxes,
                                         std::span<const float> raw_scores,
                                         const std::vector<Anchor>& anchors,
                                         const DetectionDecodingOptions& options);

}  // namespace vantor::mediapipe
