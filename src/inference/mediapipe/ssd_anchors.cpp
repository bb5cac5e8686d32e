/*
 * Lays out SSD anchors of unit size on grids over the input. Each run of equal consecutive strides
 * shares one grid of ceil(input/stride) cells per side. Each cell holds the run's layer count
 * times the anchors per layer, all centred on that cell's offset point.
 */
#include "inference/mediapipe/ssd_anchors.hpp"

#include <cstddef>

#include "core/errors.hpp"

namespace vantor::mediapipe {

namespace {
int ceil_div(int value, int divisor) { return (value + divisor - 1) / divisor; }
}  // namespace

std::vector<Anchor> generate_ssd_anchors(const SsdAnchorOptions& options) {
    if (options.input_width <= 0 || options.input_height <= 0) {
        throw ValueError("Anchor input size must be above 0");
    }
    // One anchor per aspect ratio, plus one when an interpolated scale is set.
    const int per_layer = static_cast<int>(options.aspect_ratios.size()) +
                          (options.interpolated_scale_aspect_ratio > 0.0 ? 1 : 0);
    std::vector<Anchor> anchors;
    std::size_t layer = 0;
    while (layer < options.strides.size()) {
        const int stride = options.strides[layer];
        if (stride <= 0) throw ValueError("Anchor strides must be above 0");
        int per_cell = 0;
        // Equal consecutive strides share a grid. At 224 with two anchors per layer: 28×28·2 +
        // 14×14·2 + 7×7·6 = 2254.
        while (layer < options.strides.size() && options.strides[layer] == stride) {
            per_cell += per_layer;
            ++layer;
        }
        const int rows = ceil_div(options.input_height, stride);
        const int cols = ceil_div(options.input_width, stride);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                // Centres are normalised to 0..1; anchors go row by row, with a cell's anchors
                // next to each other.
                const double cx = (x + options.anchor_offset_x) / cols;
                const double cy = (y + options.anchor_offset_y) / rows;
                for (int k = 0; k < per_cell; ++k) anchors.push_back({cx, cy, 1.0, 1.0});
            }
        }
    }
    return anchors;
}

}  // namespace vantor::mediapipe
