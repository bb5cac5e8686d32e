/*
 * Subtracts the left or top bar and divides by the image's share of the input; e.g. bars of 0.125
 * on left and right map x 0.125 to 0 and x 0.5 to 0.5.
 */
#include "inference/mediapipe/letterbox.hpp"

namespace vantor::mediapipe {

Detection remove_letterbox(const Detection& detection, const LetterboxPadding& padding) {
    const double sx = 1.0 - padding.left - padding.right;
    const double sy = 1.0 - padding.top - padding.bottom;
    Detection out = detection;
    out.xmin = (detection.xmin - padding.left) / sx;
    out.xmax = (detection.xmax - padding.left) / sx;
    out.ymin = (detection.ymin - padding.top) / sy;
    out.ymax = (detection.ymax - padding.top) / sy;
    for (auto& k : out.keypoints) k = {(k.x - padding.left) / sx, (k.y - padding.top) / sy};
    return out;
}

}  // namespace vantor::mediapipe
