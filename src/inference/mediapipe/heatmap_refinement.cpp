/*
 * Moves each landmark to the sigmoid-confidence-weighted mean position of a kernel window of
 * heatmap cells around its own cell, reading channel k for landmark k. A point stays where it is
 * when its cell is off the map or its window's best confidence is too low. Points are changed in
 * place, so the caller's buffer holds the result.
 */
#include "inference/mediapipe/heatmap_refinement.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "inference/mediapipe/sigmoid.hpp"

namespace vantor::mediapipe {

namespace {

// Truncation toward zero without undefined behaviour for values out of int's range.
long long cell_of(double value, int cells) {
    const double scaled = std::trunc(value * cells);
    // A NaN or infinite coordinate gives cell -1, which the caller skips as off the map.
    if (!std::isfinite(scaled)) return -1;
    return static_cast<long long>(std::clamp(scaled, -1e9, 1e9));
}

}  // namespace

void refine_landmarks_from_heatmap(std::span<double> points, std::span<const float> logits,
                                   const HeatmapShape& shape,
                                   const HeatmapRefinementOptions& options) {
    const std::size_t count = points.size() / 2;
    if (shape.width <= 0 || shape.height <= 0 || shape.channels <= 0 ||
        logits.size() < static_cast<std::size_t>(shape.width) * shape.height * shape.channels ||
        count > static_cast<std::size_t>(shape.channels)) {
        throw ValueError(std::vector<std::string>{"Heatmap of ", std::to_string(logits.size()),
                                                  " values does not fit ", std::to_string(count),
                                                  " landmarks"});
    }
    // Half the window, rounded down: kernel 7 gives 3, a window from col-3 to col+3; kernel 6
    // gives 2, a window of only 5 cells.
    const long long offset = (options.kernel_size - 1) / 2;
    for (std::size_t k = 0; k < count; ++k) {
        const long long col = cell_of(points[2 * k], shape.width);
        const long long row = cell_of(points[2 * k + 1], shape.height);
        // The reference tests the column against the height where the row is meant.
        if (col < 0 || col >= shape.width || row < 0 || col >= shape.height) continue;

        // The window is clipped to the map: col 1 with offset 3 spans columns 0 to 4.
        const long long begin_col = std::max(0LL, col - offset);
        const long long end_col = std::min<long long>(shape.width, col + offset + 1);
        const long long begin_row = std::max(0LL, row - offset);
        const long long end_row = std::min<long long>(shape.height, row + offset + 1);
        double sum = 0.0;
        double weighted_col = 0.0;
        double weighted_row = 0.0;
        double best = 0.0;
        for (long long r = begin_row; r < end_row; ++r) {
            for (long long c = begin_col; c < end_col; ++c) {
                // Cells are interleaved by channel, so landmark k's value at (r, c) sits at
                // (r·width + c)·channels + k.
                const std::size_t index =
                    (static_cast<std::size_t>(r) * shape.width + static_cast<std::size_t>(c)) *
                        shape.channels +
                    k;
                const double confidence = sigmoid(logits[index]);
                sum += confidence;
                best = std::max(best, confidence);
                weighted_col += static_cast<double>(c) * confidence;
                weighted_row += static_cast<double>(r) * confidence;
            }
        }
        // sum > 0 guards the division; a window lying wholly off the map leaves sum at 0 and the
        // point unchanged.
        if (best >= options.min_confidence && sum > 0.0) {
            // Divides by width to normalise again: all weight on column 10 of a 64-wide map gives
            // 10/64 = 0.15625.
            points[2 * k] = weighted_col / shape.width / sum;
            points[2 * k + 1] = weighted_row / shape.height / sum;
        }
    }
}

}  // namespace vantor::mediapipe
