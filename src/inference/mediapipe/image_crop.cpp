#include "inference/mediapipe/image_crop.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"

namespace vantor::mediapipe {

namespace {

// A texture fetch per tensor pixel. `to_image` maps tensor pixel (j, i) to the image point it
// samples, with image pixel centres at whole coordinates.
template <int Channels>
void fetch_texels(const cv::Mat& image, const cv::Matx23d& to_image, const CropOptions& options,
                  float* out) {
    const double last_x = image.cols - 1;
    const double last_y = image.rows - 1;
    const float scale = (options.range_max - options.range_min) / 255.0f;
    const float offset = options.range_min;
    for (int i = 0; i < options.tensor_height; ++i) {
        for (int j = 0; j < options.tensor_width; ++j, out += Channels) {
            double x = to_image(0, 0) * j + to_image(0, 1) * i + to_image(0, 2);
            double y = to_image(1, 0) * j + to_image(1, 1) * i + to_image(1, 2);
            // The image covers half a pixel beyond its outer pixel centres.
            if (options.zero_border &&
                !(x >= -0.5 && x <= last_x + 0.5 && y >= -0.5 && y <= last_y + 0.5)) {
                std::fill(out, out + Channels, offset);
                continue;
            }
            x = std::clamp(x, 0.0, last_x);
            y = std::clamp(y, 0.0, last_y);
            const int x0 = static_cast<int>(x);
            const int y0 = static_cast<int>(y);
            const int step_x = x0 < image.cols - 1 ? Channels : 0;
            const std::size_t step_y = y0 < image.rows - 1 ? image.step[0] : 0;
            const float fx = static_cast<float>(x - x0);
            const float fy = static_cast<float>(y - y0);
            const unsigned char* top = image.ptr<unsigned char>(y0) + x0 * Channels;
            const unsigned char* bottom = top + step_y;
            for (int k = 0; k < Channels; ++k) {
                const float upper = top[k] + fx * (top[k + step_x] - top[k]);
                const float lower = bottom[k] + fx * (bottom[k + step_x] - bottom[k]);
                out[k] = (upper + fy * (lower - upper)) * scale + offset;
            }
        }
    }
}

void fetch_texels(const cv::Mat& image, const cv::Matx23d& to_image, const CropOptions& options,
                  std::vector<float>& values) {
    const int channels = image.channels();
    values.resize(static_cast<std::size_t>(options.tensor_width) * options.tensor_height *
                  channels);
    switch (channels) {
        case 1:
            return fetch_texels<1>(image, to_image, options, values.data());
        case 2:
            return fetch_texels<2>(image, to_image, options, values.data());
        case 3:
            return fetch_texels<3>(image, to_image, options, values.data());
        default:
            return fetch_texels<4>(image, to_image, options, values.data());
    }
}

}  // namespace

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
    if (!std::isfinite(roi.x_center) || !std::isfinite(roi.y_center) ||
        !std::isfinite(roi.rotation)) {
        throw ValueError("Region of interest has a centre or rotation that is not finite");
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
    if (options.sampling != CropSampling::pixel_corners) {
        // Half a tensor pixel along the rotated axes, less half an image pixel: OpenCV puts
        // pixel centres at integer coordinates.
        to_image(0, 2) += 0.5 * sx * c - 0.5 * sy * s - 0.5;
        to_image(1, 2) += 0.5 * sx * s + 0.5 * sy * c - 0.5;
    }
    if (options.sampling == CropSampling::texel_centres) {
        fetch_texels(image, to_image, options, out.values);
        return out;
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
