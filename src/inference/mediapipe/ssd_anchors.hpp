#pragma once
// Anchor centres of a single-shot detector whose feature maps share the input's aspect.

#include <vector>

namespace vantor::mediapipe {

struct Anchor {
    double x_center;
    double y_center;
    double width;
    double height;
};

struct SsdAnchorOptions {
    int input_width;
    int input_height;
    // One stride per layer; consecutive layers of equal stride share one feature map.
    std::vector<int> strides;
    double anchor_offset_x = 0.5;
    double anchor_offset_y = 0.5;
    // Anchors of one cell per layer: one per aspect ratio, plus one more when the interpolated
    // scale aspect ratio is above 0.
    std::vector<double> aspect_ratios = {1.0};
    double interpolated_scale_aspect_ratio = 1.0;
};

// Row by row, column by column, the cell's anchors innermost. Every anchor has width and
// height 1 (fixed-size anchors), so a detector's raw offsets scale by the input size only.
std::vector<Anchor> generate_ssd_anchors(const SsdAnchorOptions& options);

}  // namespace vantor::mediapipe
