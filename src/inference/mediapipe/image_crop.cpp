#include "inference/mediapipe/image_crop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "core/errors.hpp"

namespace vantor::mediapipe {

namespace {

// The sample points of tensor row i: pixel j samples image point (x(j), y(j)), image pixel
// centres at whole coordinates. Summed in the same order wherever a point is needed, so that
// every loop puts it on the same side of an edge.
struct RowPoints {
    RowPoints(const cv::Matx23d& to_image, int i)
        : step_x(to_image(0, 0)),
          start_x(to_image(0, 1) * i),
          shift_x(to_image(0, 2)),
          step_y(to_image(1, 0)),
          start_y(to_image(1, 1) * i),
          shift_y(to_image(1, 2)) {}
    double x(int j) const { return step_x * j + start_x + shift_x; }
    double y(int j) const { return step_y * j + start_y + shift_y; }
    cv::v_float64x2 x(const cv::v_float64x2& j) const {
        return cv::v_setall_f64(step_x) * j + cv::v_setall_f64(start_x) + cv::v_setall_f64(shift_x);
    }
    cv::v_float64x2 y(const cv::v_float64x2& j) const {
        return cv::v_setall_f64(step_y) * j + cv::v_setall_f64(start_y) + cv::v_setall_f64(shift_y);
    }
    double step_x, start_x, shift_x, step_y, start_y, shift_y;
};

// Where the fetches of one tensor row read, found before any texel is read: per pixel the
// image row and the byte in it of the top-left texel of its 2×2 footprint, the bilinear
// weights, and the gain on the result (0 where a zero border hides the pixel).
struct TexelTaps {
    explicit TexelTaps(int width) : row(width), byte(width), fx(width), fy(width), gain(width) {}
    std::vector<int> row;
    std::vector<int> byte;
    std::vector<float> fx;
    std::vector<float> fy;
    std::vector<float> gain;
};

// The run of pixels [first, last) of a row whose sample points lie in [0, x_end) × [0, y_end).
// Estimated from the line through the points, then settled on the points themselves: x and y
// move monotonically along the row, so the pixels inside are one run, and a run with both ends
// inside has all its pixels inside.
std::pair<int, int> clear_run(const RowPoints& points, int width, double x_end, double y_end) {
    double first = 0.0;
    double last = width;
    // Pixel j's point lies at about step j + start.
    const auto narrow = [&](double step, double start, double end) {
        if (step == 0.0) {
            if (!(start >= 0.0 && start < end)) last = 0.0;
            return;
        }
        double from = -start / step;
        double to = (end - start) / step;
        if (from > to) std::swap(from, to);
        first = std::max(first, std::floor(from) - 1.0);
        last = std::min(last, std::ceil(to) + 1.0);
    };
    narrow(points.step_x, points.start_x + points.shift_x, x_end);
    narrow(points.step_y, points.start_y + points.shift_y, y_end);
    if (!(first < last)) return {0, 0};
    const auto inside = [&](int j) {
        const double x = points.x(j);
        const double y = points.y(j);
        return x >= 0.0 && x < x_end && y >= 0.0 && y < y_end;
    };
    auto run = std::make_pair(static_cast<int>(first), static_cast<int>(last));
    while (run.first < run.second && !inside(run.first)) ++run.first;
    while (run.first < run.second && !inside(run.second - 1)) --run.second;
    return run;
}

// Calls body(j, x, y) on pixels j..j+3 of [begin, end) while four remain, x and y their sample
// points (two pixels a vector); returns the first pixel left.
template <class Body>
inline int for_each_four(const RowPoints& points, int begin, int end, const Body& body) {
    const cv::v_float64x2 four = cv::v_setall_f64(4.0);
    cv::v_float64x2 j_low(begin, begin + 1.0);
    cv::v_float64x2 j_high(begin + 2.0, begin + 3.0);
    int j = begin;
    for (; j + 4 <= end; j += 4, j_low += four, j_high += four) {
        const cv::v_float64x2 x[2] = {points.x(j_low), points.x(j_high)};
        const cv::v_float64x2 y[2] = {points.y(j_low), points.y(j_high)};
        body(j, x, y);
    }
    return j;
}

// All taps but the gain of pixels j..j+3, from their sample points (x, y: two pixels a vector)
// and the top-left texels of their footprints (column x0, row y0).
template <int Channels>
inline void store_taps(const cv::v_float64x2 (&x)[2], const cv::v_float64x2 (&y)[2],
                       const cv::v_int32x4& x0, const cv::v_int32x4& y0, int j, TexelTaps& taps) {
    cv::v_store(&taps.fx[j],
                cv::v_cvt_f32(x[0] - cv::v_cvt_f64(x0), x[1] - cv::v_cvt_f64_high(x0)));
    cv::v_store(&taps.fy[j],
                cv::v_cvt_f32(y[0] - cv::v_cvt_f64(y0), y[1] - cv::v_cvt_f64_high(y0)));
    cv::v_store(&taps.row[j], y0);
    cv::v_store(&taps.byte[j], x0 * cv::v_setall_s32(Channels));
}

// The taps of pixels [begin, end) of a row, any sample points. The point is clamped into the
// image; beyond the last column the footprint stays on the last two columns with full weight
// on the right one, so that every fetch reads two texels of its row and the row loops never
// branch (the texels are whole numbers: a weight of 1 gives the edge texel exactly). Beyond
// the last row the fetch stays on that row (blend_texels reads it twice). Four pixels per step
// in vectors, the rest one by one with the same operations.
template <int Channels>
void locate_texels(const RowPoints& points, int begin, int end, const cv::Size& image,
                   bool zero_border, float scale, TexelTaps& taps) {
    const double last_x = image.width - 1;
    const double last_y = image.height - 1;
    const int last_pair = std::max(image.width - 2, 0);
    const float border_gain = zero_border ? 0.0f : scale;
    const cv::v_float64x2 zero = cv::v_setzero_f64();
    const cv::v_float64x2 right = cv::v_setall_f64(last_x);
    const cv::v_float64x2 bottom = cv::v_setall_f64(last_y);
    const cv::v_float64x2 low_edge = cv::v_setall_f64(-0.5);
    const cv::v_float64x2 right_edge = cv::v_setall_f64(last_x + 0.5);
    const cv::v_float64x2 bottom_edge = cv::v_setall_f64(last_y + 0.5);
    const cv::v_float64x2 inside_gain = cv::v_setall_f64(scale);
    const cv::v_float64x2 outside_gain = cv::v_setall_f64(border_gain);
    const cv::v_int32x4 pair_limit = cv::v_setall_s32(last_pair);
    const int rest = for_each_four(points, begin, end, [&](int j, const auto& x, const auto& y) {
        cv::v_float64x2 gain[2];
        cv::v_float64x2 cx[2];
        cv::v_float64x2 cy[2];
        for (int h = 0; h < 2; ++h) {
            const cv::v_float64x2 inside = (x[h] >= low_edge) & (x[h] <= right_edge) &
                                           (y[h] >= low_edge) & (y[h] <= bottom_edge);
            gain[h] = cv::v_select(inside, inside_gain, outside_gain);
            cx[h] = cv::v_min(cv::v_max(x[h], zero), right);
            cy[h] = cv::v_min(cv::v_max(y[h], zero), bottom);
        }
        const cv::v_int32x4 x0 =
            cv::v_min(cv::v_combine_low(cv::v_trunc(cx[0]), cv::v_trunc(cx[1])), pair_limit);
        const cv::v_int32x4 y0 = cv::v_combine_low(cv::v_trunc(cy[0]), cv::v_trunc(cy[1]));
        store_taps<Channels>(cx, cy, x0, y0, j, taps);
        cv::v_store(&taps.gain[j], cv::v_cvt_f32(gain[0], gain[1]));
    });
    for (int j = rest; j < end; ++j) {
        const double x = points.x(j);
        const double y = points.y(j);
        // The image covers half a pixel beyond its outer pixel centres.
        const bool inside = x >= -0.5 && x <= last_x + 0.5 && y >= -0.5 && y <= last_y + 0.5;
        taps.gain[j] = inside ? scale : border_gain;
        const double cx = std::min(std::max(x, 0.0), last_x);
        const double cy = std::min(std::max(y, 0.0), last_y);
        const int x0 = std::min(static_cast<int>(cx), last_pair);
        const int y0 = static_cast<int>(cy);
        taps.fx[j] = static_cast<float>(cx - x0);
        taps.fy[j] = static_cast<float>(cy - y0);
        taps.row[j] = y0;
        taps.byte[j] = x0 * Channels;
    }
}

// The taps of pixels [begin, end) of a clear run (clear_run), whose sample points need no
// clamping and lie inside any border; their gain is blend_texels' to give.
template <int Channels>
void locate_clear_texels(const RowPoints& points, int begin, int end, TexelTaps& taps) {
    const int rest = for_each_four(points, begin, end, [&](int j, const auto& x, const auto& y) {
        const cv::v_int32x4 x0 = cv::v_combine_low(cv::v_trunc(x[0]), cv::v_trunc(x[1]));
        const cv::v_int32x4 y0 = cv::v_combine_low(cv::v_trunc(y[0]), cv::v_trunc(y[1]));
        store_taps<Channels>(x, y, x0, y0, j, taps);
    });
    for (int j = rest; j < end; ++j) {
        const double x = points.x(j);
        const double y = points.y(j);
        const int x0 = static_cast<int>(x);
        const int y0 = static_cast<int>(y);
        taps.fx[j] = static_cast<float>(x - x0);
        taps.fy[j] = static_cast<float>(y - y0);
        taps.row[j] = y0;
        taps.byte[j] = x0 * Channels;
    }
}

// Bytes p[0..3] as floats.
cv::v_float32x4 load_texels(const unsigned char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    const cv::v_uint8x16 bytes = cv::v_reinterpret_as_u8(cv::v_uint32x4(word, 0, 0, 0));
    return cv::v_cvt_f32(cv::v_reinterpret_as_s32(cv::v_expand_low(cv::v_expand_low(bytes))));
}

// Bytes p[0..7] widened to 16 bits.
cv::v_uint16x8 load_texel_pair(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return cv::v_expand_low(cv::v_reinterpret_as_u8(cv::v_uint64x2(word, 0)));
}

// Lanes 0..3 as floats.
cv::v_float32x4 low_texels_as_floats(const cv::v_uint16x8& texels) {
    return cv::v_cvt_f32(cv::v_reinterpret_as_s32(cv::v_expand_low(texels)));
}

// The channels of the footprint's left and right texels at `p`, in the low lanes. In a clear
// run three channels read p[0..7] in one load: the two bytes past the footprint are on its row.
template <int Channels, bool Clear>
void load_footprint_row(const unsigned char* p, cv::v_float32x4& left, cv::v_float32x4& right) {
    if constexpr (Channels == 2) {
        left = load_texels(p);
        right = cv::v_rotate_right<2>(left);
    } else if constexpr (Channels == 3 && !Clear) {
        left = load_texels(p);
        right = cv::v_rotate_right<1>(load_texels(p + 2));
    } else {
        const cv::v_uint16x8 pair = load_texel_pair(p);
        left = low_texels_as_floats(pair);
        right = low_texels_as_floats(cv::v_rotate_right<Channels>(pair));
    }
}

// The fetches of pixels [begin, end) of a tensor row into `out` (the row's first value), scaled
// and offset into the model's range; `Clear`: a clear run, whose taps have the given gain and
// a row below. Each value is computed as a per-pixel texture fetch does it, operation for
// operation: blend along the row, then between the rows. Pixels go one per vector with a lane
// per channel (the fourth lane of three channels, and the upper two of two, are spare); single
// channels four pixels per vector.
template <int Channels, bool Clear>
void blend_texels(const cv::Mat& image, const TexelTaps& taps, int begin, int end, float gain,
                  float offset, float* row_out) {
    const int width = static_cast<int>(taps.fx.size());
    const std::size_t step = image.step[0];
    const int last_row = image.rows - 1;
    const auto top = [&](int j) {
        return image.data + static_cast<std::size_t>(taps.row[j]) * step + taps.byte[j];
    };
    const auto below = [&](int j) { return Clear || taps.row[j] < last_row ? step : 0; };
    const auto gain_at = [&](int j) { return Clear ? gain : taps.gain[j]; };
    const cv::v_float32x4 base = cv::v_setall_f32(offset);
    float* out = row_out + static_cast<std::size_t>(begin) * Channels;
    int j = begin;
    if constexpr (Channels == 1) {
        for (; j + 4 <= end; j += 4, out += 4) {
            const unsigned char* t[4] = {top(j), top(j + 1), top(j + 2), top(j + 3)};
            const unsigned char* b[4] = {t[0] + below(j), t[1] + below(j + 1), t[2] + below(j + 2),
                                         t[3] + below(j + 3)};
            const auto texels = [](const unsigned char* const* p, int k) {
                return cv::v_cvt_f32(cv::v_int32x4(p[0][k], p[1][k], p[2][k], p[3][k]));
            };
            const cv::v_float32x4 fx = cv::v_load(&taps.fx[j]);
            const cv::v_float32x4 tl = texels(t, 0);
            const cv::v_float32x4 bl = texels(b, 0);
            const cv::v_float32x4 upper = tl + fx * (texels(t, 1) - tl);
            const cv::v_float32x4 lower = bl + fx * (texels(b, 1) - bl);
            const cv::v_float32x4 value = upper + cv::v_load(&taps.fy[j]) * (lower - upper);
            const cv::v_float32x4 g = Clear ? cv::v_setall_f32(gain) : cv::v_load(&taps.gain[j]);
            cv::v_store(out, value * g + base);
        }
        for (; j < end; ++j, ++out) {
            const unsigned char* t = top(j);
            const unsigned char* b = t + below(j);
            const float upper = t[0] + taps.fx[j] * (t[1] - t[0]);
            const float lower = b[0] + taps.fx[j] * (b[1] - b[0]);
            *out = (upper + taps.fy[j] * (lower - upper)) * gain_at(j) + offset;
        }
    } else {
        for (; j < end; ++j, out += Channels) {
            const unsigned char* t = top(j);
            cv::v_float32x4 tl, tr, bl, br;
            load_footprint_row<Channels, Clear>(t, tl, tr);
            load_footprint_row<Channels, Clear>(t + below(j), bl, br);
            const cv::v_float32x4 fx = cv::v_setall_f32(taps.fx[j]);
            const cv::v_float32x4 upper = tl + fx * (tr - tl);
            const cv::v_float32x4 lower = bl + fx * (br - bl);
            const cv::v_float32x4 value = upper + cv::v_setall_f32(taps.fy[j]) * (lower - upper);
            const cv::v_float32x4 result = value * cv::v_setall_f32(gain_at(j)) + base;
            if constexpr (Channels == 2) {
                cv::v_store_low(out, result);
            } else if (Channels == 4 || j + 1 < width) {
                // Three channels: the spare lane lands on the next pixel's first value, which
                // that pixel overwrites.
                cv::v_store(out, result);
            } else {
                float last[4];
                cv::v_store(last, result);
                std::copy(last, last + Channels, out);
            }
        }
    }
}

template <int Channels>
void fetch_texels(const cv::Mat& image, const cv::Matx23d& to_image, const CropOptions& options,
                  float* out) {
    const float scale = (options.range_max - options.range_min) / 255.0f;
    const int width = options.tensor_width;
    TexelTaps taps(width);
    // A single column is read as the left texel of a pair with weight 0 on its right one: a
    // copy with the column twice gives the right texel something to read.
    const cv::Mat pairs = image.cols > 1 ? image : cv::repeat(image, 1, 2);
    // In a clear run every footprint has a row below and a column to its right; three
    // channels read a footprint's row in one load of 8 bytes, two past the footprint.
    const double clear_x_end = image.cols - (Channels == 3 ? 2 : 1);
    const double clear_y_end = image.rows - 1;
    for (int i = 0; i < options.tensor_height;
         ++i, out += static_cast<std::size_t>(width) * Channels) {
        const RowPoints points(to_image, i);
        const auto [first, last] = clear_run(points, width, clear_x_end, clear_y_end);
        locate_texels<Channels>(points, 0, first, image.size(), options.zero_border, scale, taps);
        locate_clear_texels<Channels>(points, first, last, taps);
        locate_texels<Channels>(points, last, width, image.size(), options.zero_border, scale,
                                taps);
        blend_texels<Channels, false>(pairs, taps, 0, first, scale, options.range_min, out);
        blend_texels<Channels, true>(pairs, taps, first, last, scale, options.range_min, out);
        blend_texels<Channels, false>(pairs, taps, last, width, scale, options.range_min, out);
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
