#include "inference/mediapipe/image_crop.hpp"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"

namespace vantor::mediapipe {

NormalizedRect whole_image_rect() { return {0.5, 0.5, 1.0, 1.0, 0.0}; }

CroppedTensor crop_to_tensor(const cv::Mat& image, const NormalizedRect& roi,
                             const CropOptions& options) {
    if (image.empty() || image.depth() != CV_8U) {
        throw ValueError("Image to crop must be a non-empty 8-bit image");
    }
    if (options.tensor_width <= 0 || options.tensor_height <= 0) {
        throw ValueError("Tensor size must be above 0");
    }
    double w = roi.width * image.cols;
    double h = roi.height * image.rows;
    if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h)) {
        throw ValueError("Region of interest has no area");
    }
    CroppedTensor out;
    if (options.keep_aspect_ratio) {
        const double tensor_aspect =
            static_cast<double>(options.tensor_height) / options.tensor_width;
        const double roi_aspect = h / w;
        if (tensor_aspect > roi_aspect) {
            const double pad = (1.0 - roi_aspect / tensor_aspect) / 2;
            out.padding.top = out.padding.bottom = pad;
            h = w * tensor_aspect;
        } else {
            const double pad = (1.0 - tensor_aspect / roi_aspect) / 2;
            out.padding.left = out.padding.right = pad;
            w = h / tensor_aspect;
        }
    }
    const double cx = roi.x_center * image.cols;
    const double cy = roi.y_center * image.rows;
    const double c = std::cos(roi.rotation);
    const double s = std::sin(roi.rotation);
    const double sx = w / options.tensor_width;
    const double sy = h / options.tensor_height;
    // Tensor pixel -> image pixel.
    cv::Matx23d to_image(sx * c, -sy * s, cx - 0.5 * w * c + 0.5 * h * s, sx * s, sy * c,
                         cy - 0.5 * w * s - 0.5 * h * c);
    if (options.sample_pixel_centres) {
        // Half a tensor pixel along the rotated axes, less half an image pixel: OpenCV puts
        // pixel centres at integer coordinates.
        to_image(0, 2) += 0.5 * sx * c - 0.5 * sy * s - 0.5;
        to_image(1, 2) += 0.5 * sx * s + 0.5 * sy * c - 0.5;
    }
    cv::Mat warped;
    cv::warpAffine(
        image, warped, cv::Mat(to_image), cv::Size(options.tensor_width, options.tensor_height),
        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
        options.zero_border ? cv::BORDER_CONSTANT : cv::BORDER_REPLICATE, cv::Scalar::all(0));
    const float scale = (options.range_max - options.range_min) / 255.0f;
    out.values.resize(warped.total() * warped.channels());
    const int row_values = warped.cols * warped.channels();
    for (int i = 0; i < warped.rows; ++i) {
        const unsigned char* src = warped.ptr<unsigned char>(i);
        float* dst = out.values.data() + static_cast<std::size_t>(i) * row_values;
        for (int j = 0; j < row_values; ++j) dst[j] = src[j] * scale + options.range_min;
    }
    return out;
}

}  // namespace vantor::mediapipe
