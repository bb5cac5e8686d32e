#pragma once
// A rotated region of an image resampled into a model's input tensor.

#include <opencv2/core.hpp>
#include <vector>

#include "inference/mediapipe/letterbox.hpp"
#include "inference/mediapipe/normalized_rect.hpp"

namespace vantor::mediapipe {

// Where the tensor's pixels sample the region, and how.
enum class CropSampling {
    // Tensor pixel (j, i) samples the region at (j/width, i/height) of its extent, with image
    // pixel centres at whole coordinates; OpenCV's bilinear warp of the 8-bit pixels (weights in
    // 1/32 steps, results rounded to whole levels). The crop of MediaPipe's CPU graphs.
    pixel_corners,
    // The same warp half a tensor pixel further: tensor pixel centres sample the region at
    // ((j + 0.5)/width, (i + 0.5)/height) of its extent, with image pixels as unit squares.
    pixel_centres,
    // Pixel centres as above, sampled the way a GPU texture fetch does: exact bilinear weights,
    // values not rounded, the edge pixel beyond the edge (clamp to edge) or, with a zero
    // border, zero wherever the sample point lies outside the image. The crop of MediaPipe's
    // GPU graphs.
    texel_centres,
};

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
    CropSampling sampling = CropSampling::pixel_corners;
};

struct CroppedTensor {
    // tensor_height × tensor_width × channels, row-major.
    std::vector<float> values;
    LetterboxPadding padding;
};

// `image`: 8-bit, 1 to 4 channels, in the channel order the model expects; `roi` normalised
// by the image's size. Bilinear, sampled as `options.sampling` says. ValueError for an empty
// image, or a region without area or with a centre or rotation that is not finite.
CroppedTensor crop_to_tensor(const cv::Mat& image, const NormalizedRect& roi,
                             const CropOptions& options);

// The whole image as a region.
NormalizedRect whole_image_rect();

}  // namespace vantor::mediapipe
