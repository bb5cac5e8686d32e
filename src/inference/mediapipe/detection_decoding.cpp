/*
 * Turns each anchor's raw regression values and score logit into a detection. The sizes are
 * checked first, then each anchor is scored, and low scorers are skipped before their box is
 * decoded. Offsets are divided by `scale`, multiplied by the anchor's size, and the centre and
 * keypoints are shifted by the anchor's centre.
 */
#include "inference/mediapipe/detection_decoding.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "core/errors.hpp"
#include "inference/mediapipe/sigmoid.hpp"

namespace vantor::mediapipe {

std::vector<Detection> decode_detections(std::span<const float> raw_boxes,
                                         std::span<const float> raw_scores,
                                         const std::vector<Anchor>& anchors,
                                         const DetectionDecodingOptions& options) {
    // Values per anchor: e.g. 7 keypoints give 4 + 14 = 18.
    const std::size_t values = 4 + 2 * static_cast<std::size_t>(options.num_keypoints);
    // Checked up front so the per-anchor pointer arithmetic below never reads past either span.
    if (raw_scores.size() != anchors.size() || raw_boxes.size() != anchors.size() * values) {
        throw ValueError(std::vector<std::string>{
            "Detector output does not match its anchors: ", std::to_string(anchors.size()),
            " anchors, ", std::to_string(raw_boxes.size()), " box values, ",
            std::to_string(raw_scores.size()), " scores"});
    }
    std::vector<Detection> detections;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const double logit = std::clamp(static_cast<double>(raw_scores[i]), -100.0, 100.0);
        const double score = sigmoid(logit);
        // Also rejects a NaN score.
        if (!(score >= options.min_score)) continue;
        const Anchor& a = anchors[i];
        const float* r = raw_boxes.data() + i * values;
        // E.g. r[0] = 16, scale 128, anchor width 0.1 and x_center 0.5 give cx = 0.5 + 0.125 · 0.1
        // = 0.5125.
        const double cx = r[0] / options.scale * a.width + a.x_center;
        const double cy = r[1] / options.scale * a.height + a.y_center;
        const double w = r[2] / options.scale * a.width;
        const double h = r[3] / options.scale * a.height;
        // The negated comparisons also drop a NaN size.
        if (!(w >= 0.0) || !(h >= 0.0) || !std::isfinite(cx) || !std::isfinite(cy) ||
            !std::isfinite(w) || !std::isfinite(h)) {
            continue;
        }
        Detection d;
        d.score = score;
        d.xmin = cx - w / 2;
        d.ymin = cy - h / 2;
        d.xmax = cx + w / 2;
        d.ymax = cy + h / 2;
        // Keypoints are decoded like the centre, as offsets from the anchor's centre.
        for (int k = 0; k < options.num_keypoints; ++k) {
            d.keypoints.push_back({r[4 + 2 * k] / options.scale * a.width + a.x_center,
                                   r[5 + 2 * k] / options.scale * a.height + a.y_center});
        }
        detections.push_back(std::move(d));
    }
    return detections;
}

}  // namespace vantor::mediapipe
