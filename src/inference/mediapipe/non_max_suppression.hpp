#pragma once
// Weighted non-max suppression: overlapping detections are merged into the best one.

#include <vector>

#include "inference/mediapipe/detection.hpp"

namespace vantor::mediapipe {

// Intersection over union of the two boxes; 0 when they do not overlap or have no area.
double box_iou(const Detection& a, const Detection& b);

// Highest score first: each remaining best detection takes every remaining one (itself
// included) whose IoU with it is above `min_suppression_threshold`, and becomes their
// score-weighted mean box and keypoints, keeping its own score.
std::vector<Detection> weighted_non_max_suppression(std::vector<Detection> detections,
                                                    double min_suppression_threshold);

}  // namespace vantor::mediapipe
