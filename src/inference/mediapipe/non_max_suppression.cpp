/*
 * Computes box overlap and merges clusters of detections. Each pass takes the highest-scoring
 * remaining detection and averages into it every detection overlapping it by more than the
 * threshold. It then repeats on the rest, so the output follows the leaders' descending scores.
 */
#include "inference/mediapipe/non_max_suppression.hpp"

#include <algorithm>
#include <cstddef>

namespace vantor::mediapipe {

double box_iou(const Detection& a, const Detection& b) {
    const double ix = std::min(a.xmax, b.xmax) - std::max(a.xmin, b.xmin);
    const double iy = std::min(a.ymax, b.ymax) - std::max(a.ymin, b.ymin);
    // Touching or disjoint boxes give 0 before any area is computed.
    if (ix <= 0.0 || iy <= 0.0) return 0.0;
    const double inter = ix * iy;
    const double uni = a.width() * a.height() + b.width() * b.height() - inter;
    return uni > 0.0 ? inter / uni : 0.0;
}

std::vector<Detection> weighted_non_max_suppression(std::vector<Detection> detections,
                                                    double min_suppression_threshold) {
    // stable_sort keeps tied scores in input order, so the earlier of two ties leads.
    std::stable_sort(detections.begin(), detections.end(),
                     [](const Detection& a, const Detection& b) { return a.score > b.score; });
    std::vector<Detection> output;
    while (!detections.empty()) {
        // The leader is copied because `detections` is replaced at the end of the pass.
        const Detection top = detections.front();
        std::vector<Detection> rest;
        Detection merged = top;
        double total = 0.0;
        // Only the box and keypoints are accumulated; the score and any other fields stay the
        // leader's.
        merged.xmin = merged.ymin = merged.xmax = merged.ymax = 0.0;
        for (auto& k : merged.keypoints) k = {0.0, 0.0};
        for (const auto& d : detections) {
            // The leader always joins its own cluster, even when its IoU with itself is 0, as for
            // a zero-area box. Each pass therefore removes at least one detection, and the loop
            // ends.
            if (box_iou(d, top) <= min_suppression_threshold && &d != &detections.front()) {
                rest.push_back(d);
                continue;
            }
            total += d.score;
            merged.xmin += d.score * d.xmin;
            merged.ymin += d.score * d.ymin;
            merged.xmax += d.score * d.xmax;
            merged.ymax += d.score * d.ymax;
            // Only keypoint indices that both detections have are summed, but the sum is still
            // divided by the whole total.
            const std::size_t n = std::min(merged.keypoints.size(), d.keypoints.size());
            for (std::size_t k = 0; k < n; ++k) {
                merged.keypoints[k].x += d.score * d.keypoints[k].x;
                merged.keypoints[k].y += d.score * d.keypoints[k].y;
            }
        }
        // For example, scores 0.9 and 0.1 with xmin 0.2 and 0.4 give a total of 1 and xmin 0.9·0.2
        // + 0.1·0.4 = 0.22.
        if (total > 0.0) {
            merged.xmin /= total;
            merged.ymin /= total;
            merged.xmax /= total;
            merged.ymax /= total;
            for (auto& k : merged.keypoints) k = {k.x / total, k.y / total};
            output.push_back(std::move(merged));
        } else {
            // Zero scores carry no weight: keep the top detection as it is.
            output.push_back(top);
        }
        detections = std::move(rest);
    }
    return output;
}

}  // namespace vantor::mediapipe
