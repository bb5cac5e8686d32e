#pragma once
// Sharpens landmark positions with the landmark model's heatmap: each point moves to the
// confidence-weighted mean cell of a small window of heatmap cells around it.

#include <span>

namespace vantor::mediapipe {

struct HeatmapShape {
    int width;
    int height;
    // One heatmap per landmark, interleaved (height × width × channels, row-major).
    int channels;
};

struct HeatmapRefinementOptions {
    // Side of the square window of cells, centred on the point's cell.
    int kernel_size = 7;
    // A point moves only when its window's best cell reaches this confidence.
    double min_confidence = 0.5;
};

// `points`: x, y of each landmark, interleaved, normalised to the heatmap's extent (0..1);
// refined in place. `logits`: the raw heatmap; cell confidences are their sigmoids. Landmark k
// uses channel k. ValueError when the heatmap is shorter than its shape or has fewer channels
// than there are points.
//
// The rules follow the reference pipeline to the letter, quirks included:
// - A point's cell is (int(x·width), int(y·height)), truncated toward zero, so points just left
//   of or above the map (−1 < value < 0) still fall in cell 0.
// - A point is skipped when its column is outside the map or its row is negative. A row past
//   the bottom is not skipped (the reference compares the column, not the row, with the
//   height): it uses whatever part of its window still lies on the map, if any.
// - A refined point sits at the weighted mean of the cells' top-left corners, not centres.
void refine_landmarks_from_heatmap(std::span<double> points, std::span<const float> logits,
                                   const HeatmapShape& shape,
                                   const HeatmapRefinementOptions& options = {});

}  // namespace vantor::mediapipe
