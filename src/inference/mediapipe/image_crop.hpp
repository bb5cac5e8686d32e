#pragma once
// A rotated region of an image resampled into a model's input tensor.

#include <opencv2/core.hpp>
#include <vector>

#include "inference/mediapipe/letterbox.hpp"
#include "inference/mediapipe/normalized_rect.hpp"

namespace vantor::mediapipe {

struct CropOptions {
    int tensor_width;
    int tensor_height;
    // Pad the region (centred) so that it has the tensor's aspect instead of stretching it.
    bool keep_aspect_ratio = true;
    // Outside the image: constant zero, else the nearest edge pixel.
    bool zero_border = false;
    // Pixel values 0..255 map linearly onto this range (after resampling).
    float range_min = 0.0f;
    float range_max = 1.0f;
    // Tensor pixel centres sample the region at ((j + 0.5)/width, (i + 0.5)/height) of its
    // extent, with image pixels as unit squares (the convention of texture sampling), in place
    // of (j/width, i/height) with image pixels as points. Half a tensor pixel apart.
    bool sample_pixel_centres = false;
};

struct CroppedTensor {
    // tensor_height × tensor_width × channels, row-major.
    std::vector<float> values;
    LetterboxPadding padding;
};

// `image`: 8-bit, 1 to 4 channels, in the channel order the model expects; `roi` normalised
// by the image's size. Bilinear; tensor pixel (j, i) samples the region at (j/width, i/height)
// of its extent unless pixel centres are asked for. ValueError for an empty image or a region
// without area.
CroppedTensor crop_to_tensor(const cv::Mat& image, const NormalizedRect& roi,
                             const CropOptions& options);

// The whole image as a region.
NormalizedRect whole_image_rect();

}  // namespace vantor::mediapipe
