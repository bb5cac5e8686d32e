#pragma once
// The numbers of the palm detection model: how its input and anchors are laid out, how its
// detections are merged, and how a palm becomes the region the landmark model looks at. Data
// with the models' published defaults; a retrained model changes these, not the code.

#include <vector>

#include "inference/mediapipe/ssd_detector.hpp"
#include "inference/network.hpp"

namespace vantor::mediapipe {

struct PalmModelOptions {
    // Side of the square input, in pixels.
    int input_size = 192;
    // One stride per output layer; equal strides share a feature map.
    std::vector<int> anchor_strides = {8, 16, 16, 16};
    // Keypoints per detection: wrist, index, middle and ring knuckle, pinky knuckle and two on
    // the thumb.
    int num_keypoints = 7;
    // Detections overlapping more than this are merged into one.
    double min_suppression_threshold = 0.3;
    // The region for the landmark model: turned so that wrist → middle knuckle points up,
    // moved `roi_shift_y` of its height along that direction (negative: towards the fingers),
    // squared on its longer side and scaled by `roi_scale`.
    int wrist_keypoint = 0;
    int middle_knuckle_keypoint = 2;
    double roi_scale = 2.6;
    double roi_shift_y = -0.5;
};

// The single-shot detector for these options. `min_score`: detections scoring below it are
// dropped (the tracker's minimum detection confidence); `sampling`: how the frame is resampled
// into the input (the tracker's HandTrackerOptions::crop_sampling).
SsdDetectorOptions palm_detector_options(const PalmModelOptions& palm, double min_score,
                                         const inference::NetworkOptions& network,
                                         CropSampling sampling = CropSampling::texel_centres);

}  // namespace vantor::mediapipe
