// The texture-fetch crop against a plain per-pixel texture fetch, over regions inside, across and
// beyond the image's edges.
#include "inference/mediapipe/image_crop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/core.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace vantor::mediapipe::image_crop_test {
namespace {

constexpr double kPi = std::numbers::pi;

// The tensor-to-image map of crop_to_tensor for pixel-centre sampling: tensor pixel (j, i) lands
// on image point (m00 j + m01 i + m02, m10 j + m11 i + m12), image pixel centres at whole
// coordinates.
cv::Matx23d tensor_to_image(const cv::Mat& image, const NormalizedRect& roi,
                            const CropOptions& options) {
    double w = roi.width * image.cols;
    double h = roi.height * image.rows;
    if (options.keep_aspect_ratio) {
        const double tensor_aspect =
            static_cast<double>(options.tensor_height) / options.tensor_width;
        if (tensor_aspect > h / w) {
            h = w * tensor_aspect;
        } else {
            w = h / tensor_aspect;
        }
    }
    const double cx = roi.x_center * image.cols;
    const double cy = roi.y_center * image.rows;
    const double c = std::cos(roi.rotation);
    const double s = std::sin(roi.rotation);
    const double sx = w / options.tensor_width;
    const double sy = h / options.tensor_height;
    cv::Matx23d m(sx * c, -sy * s, cx - 0.5 * w * c + 0.5 * h * s, sx * s, sy * c,
                  cy - 0.5 * w * s - 0.5 * h * c);
    m(0, 2) += 0.5 * sx * c - 0.5 * sy * s - 0.5;
    m(1, 2) += 0.5 * sx * s + 0.5 * sy * c - 0.5;
    return m;
}

// One texture fetch per tensor pixel, by the definition: exact bilinear weights, clamp to edge,
// or zero where a zero border lies under the sample point.
std::vector<float> fetch_per_pixel(const cv::Mat& image, const NormalizedRect& roi,
                                   const CropOptions& options) {
    const cv::Matx23d m = tensor_to_image(image, roi, options);
    const int channels = image.channels();
    const double last_x = image.cols - 1;
    const double last_y = image.rows - 1;
    const float scale = (options.range_max - options.range_min) / 255.0f;
    std::vector<float> out;
    for (int i = 0; i < options.tensor_height; ++i) {
        for (int j = 0; j < options.tensor_width; ++j) {
            double x = m(0, 0) * j + m(0, 1) * i + m(0, 2);
            double y = m(1, 0) * j + m(1, 1) * i + m(1, 2);
            if (options.zero_border &&
                !(x >= -0.5 && x <= last_x + 0.5 && y >= -0.5 && y <= last_y + 0.5)) {
                out.insert(out.end(), channels, options.range_min);
                continue;
            }
            x = std::clamp(x, 0.0, last_x);
            y = std::clamp(y, 0.0, last_y);
            const int x0 = static_cast<int>(x);
            const int y0 = static_cast<int>(y);
            const int x1 = std::min(x0 + 1, image.cols - 1);
            const int y1 = std::min(y0 + 1, image.rows - 1);
            const float fx = static_cast<float>(x - x0);
            const float fy = static_cast<float>(y - y0);
            for (int k = 0; k < channels; ++k) {
                const auto at = [&](int r, int c) {
                    return static_cast<int>(image.ptr<unsigned char>(r)[c * channels + k]);
                };
                const float upper = at(y0, x0) + fx * (at(y0, x1) - at(y0, x0));
                const float lower = at(y1, x0) + fx * (at(y1, x1) - at(y1, x0));
                out.push_back((upper + fy * (lower - upper)) * scale + options.range_min);
            }
        }
    }
    return out;
}

// An image of noise whose pixels fill their own heap block exactly (a read past the last
// pixel leaves it), or, `padded`, a view whose rows are a few bytes apart from each other.
struct TestImage {
    TestImage(int rows, int cols, int channels, bool padded, int seed) {
        const int row_bytes = cols * channels + (padded ? 5 : 0);
        bytes.resize(static_cast<std::size_t>(rows) * row_bytes - (padded ? 5 : 0));
        cv::Mat all(1, static_cast<int>(bytes.size()), CV_8U, bytes.data());
        cv::RNG(seed).fill(all, cv::RNG::UNIFORM, 0, 256);
        mat = cv::Mat(rows, cols, CV_8UC(channels), bytes.data(), row_bytes);
    }
    std::vector<unsigned char> bytes;
    cv::Mat mat;
};

struct Region {
    const char* name;
    int rows;
    int cols;
    NormalizedRect roi;
    bool keep_aspect_ratio = true;
};

// On 32 × 16 pixels, where the region's size in pixels is exact: the image into a 32 × 16 tensor
// puts the sample points on the pixel centres, the last ones on the last row and column; the
// image and half a pixel more on each side, into a 33 × 17 tensor, puts the outer ones exactly
// on the image's outer edge, at -0.5 and at size - 0.5.
const Region kRegions[] = {
    {"whole image", 29, 37, {0.5, 0.5, 1.0, 1.0, 0.0}},
    {"inside, turned 0.3", 29, 37, {0.45, 0.55, 0.6, 0.5, 0.3}},
    {"inside, turned -0.3", 29, 37, {0.55, 0.5, 0.5, 0.7, -0.3}},
    {"quarter turn", 29, 37, {0.5, 0.5, 0.8, 0.9, kPi / 2}},
    {"half turn, stretched", 29, 37, {0.4, 0.6, 0.7, 0.4, kPi}, false},
    {"across the left edge", 29, 37, {0.05, 0.5, 0.5, 0.5, 0.3}},
    {"across the right and bottom edges", 29, 37, {0.95, 0.9, 0.6, 0.6, -0.3}},
    {"over the whole image, turned", 29, 37, {0.5, 0.5, 1.6, 1.6, 0.7}},
    {"wholly outside", 29, 37, {2.5, -1.5, 0.5, 0.5, 0.3}},
    {"tiny, inside", 29, 37, {0.3, 0.7, 1e-4, 1e-4, 0.3}},
    {"tiny, on the last column", 29, 37, {36.0 / 37, 0.5, 1e-6, 1e-6, 0.0}},
    {"huge", 29, 37, {0.5, 0.5, 60.0, 45.0, 0.3}},
    {"pixel for pixel", 16, 32, {0.5, 0.5, 1.0, 1.0, 0.0}},
    {"one pixel beyond, half a pixel more", 16, 32, {0.5, 0.5, 33.0 / 32, 17.0 / 16, 0.0}, false},
    {"single column", 9, 1, {0.5, 0.5, 3.0, 1.2, 0.3}},
    {"single row", 1, 9, {0.5, 0.5, 1.2, 3.0, -0.3}},
    {"two columns", 3, 2, {0.5, 0.5, 1.5, 1.5, 0.3}},
};

const cv::Size kTensors[] = {{1, 1}, {7, 5}, {257, 3}, {3, 31}, {16, 16}, {32, 16}, {33, 17}};

// Both borders, into the ranges the models take.
struct Sampling {
    bool zero_border;
    float range_min;
    float range_max;
};

const Sampling kSamplings[] = {
    {false, 0.0f, 1.0f}, {false, -1.0f, 1.0f}, {true, 0.0f, 1.0f}, {true, -1.0f, 1.0f}};

// The crop's values against the per-pixel fetch's; the first value that differs is reported.
void expect_per_pixel_values(const cv::Mat& image, const NormalizedRect& roi,
                             const CropOptions& options, const std::string& where) {
    const auto expected = fetch_per_pixel(image, roi, options);
    const auto actual = crop_to_tensor(image, roi, options).values;
    ASSERT_EQ(actual.size(), expected.size()) << where;
    int wrong = 0;
    for (std::size_t n = 0; n < actual.size(); ++n) {
        if (std::abs(actual[n] - expected[n]) <= 1e-6) continue;
        if (wrong++ == 0) {
            ADD_FAILURE() << where << ": value " << n << " (pixel " << n / image.channels()
                          << ") is " << actual[n] << ", fetched per pixel " << expected[n];
        }
    }
    EXPECT_EQ(wrong, 0) << where;
}

TEST(TexelCrop, EqualsAPerPixelTextureFetch) {
    for (const Region& region : kRegions) {
        for (int channels = 1; channels <= 4; ++channels) {
            for (bool padded : {false, true}) {
                const TestImage image(region.rows, region.cols, channels, padded, channels);
                for (const cv::Size& tensor : kTensors) {
                    for (const Sampling& sampling : kSamplings) {
                        CropOptions options{tensor.width, tensor.height};
                        options.keep_aspect_ratio = region.keep_aspect_ratio;
                        options.zero_border = sampling.zero_border;
                        options.range_min = sampling.range_min;
                        options.range_max = sampling.range_max;
                        options.sampling = CropSampling::texel_centres;
                        std::ostringstream where;
                        where << region.name << ", " << channels << " channels"
                              << (padded ? " (padded rows)" : "") << ", tensor " << tensor.width
                              << "×" << tensor.height << ", "
                              << (sampling.zero_border ? "zero border" : "clamped") << ", range "
                              << sampling.range_min << ".." << sampling.range_max;
                        expect_per_pixel_values(image.mat, region.roi, options, where.str());
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace vantor::mediapipe::image_crop_test
