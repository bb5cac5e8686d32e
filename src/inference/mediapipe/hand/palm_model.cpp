/*
 * Copies the palm model's input size, anchor strides, keypoint count and suppression threshold
 * into single-shot detector options, with the caller's score floor, sampling and network settings.
 */
#include "inference/mediapipe/hand/palm_model.hpp"

namespace vantor::mediapipe {

SsdDetectorOptions palm_detector_options(const PalmModelOptions& palm, double min_score,
                                         const inference::NetworkOptions& network,
                                         CropSampling sampling) {
    SsdDetectorOptions d;
    // The input is square, so width and height both take input_size (192 by default).
    d.anchors.input_width = d.anchors.input_height = palm.input_size;
    d.anchors.strides = palm.anchor_strides;
    d.num_keypoints = palm.num_keypoints;
    d.min_score = min_score;
    d.min_suppression_threshold = palm.min_suppression_threshold;
    d.sampling = sampling;
    d.network = network;
    return d;
}

}  // namespace vantor::mediapipe
