#pragma once
// Bars added around an image so it keeps its aspect inside a model's input, as fractions of the
// input's side, and their removal from what the model found.

#include "inference/mediapipe/detection.hpp"

namespace vantor::mediapipe {

struct LetterboxPadding {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// Box and keypoints from input-normalised to image-normalised coordinates.
Detection remove_letterbox(const Detection& detection, const LetterboxPadding& padding);

}  // namespace vantor::mediapipe
