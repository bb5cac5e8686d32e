#pragma once
// A landmark model's raw output (pixels of its square input) back to image-normalised points.

#include <span>
#include <vector>

#include "inference/mediapipe/letterbox.hpp"
#include "inference/mediapipe/normalized_rect.hpp"

namespace vantor::mediapipe {

struct Landmark {
    double x;
    double y;
    // Depth on roughly the scale of x.
    double z;
};

struct LandmarkDecodingOptions {
    int num_landmarks;
    // x, y, z and any further values of each landmark in the raw output.
    int values_per_landmark = 3;
    // Side of the model's square input, in pixels.
    double input_size;
    // Raw depth is divided by the input size and then by this.
    double normalize_z = 1.0;
};

// Decodes, removes the crop's letterbox and maps through the rotated `roi` the crop came from.
// ValueError when `raw` is too short.
std::vector<Landmark> project_landmarks(std::span<const float> raw,
                                        const LandmarkDecodingOptions& options,
                                        const LetterboxPadding& padding, const NormalizedRect& roi);

}  // namespace vantor::mediapipe
