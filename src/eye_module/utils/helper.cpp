/*
 * Turns camera images into planar frames (1, C, H, W), cuts face regions out of them as copies or
 * views, and brings a frame or crop to a network's input shape before flattening it to floats.
 * Every step reaches one plane through planar_plane_view, a two-dimensional header over plane (n,
 * c), so OpenCV's two-dimensional split, copy and resize can read and write the four-axis arrays
 * directly. region_rect is the one place a face region becomes pixels, and cut_roi, roi_view and
 * cut_rois all reach it through planar_region_rect, which refuses anything but a planar frame. A
 * usual path is to_planar, then cut_roi or roi_view, then resize_input, then to_floats.
 */
#include "eye_module/utils/helper.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "core/errors.hpp"
#include "core/numeric.hpp"

namespace vantor::eye {

namespace {

// One corner coordinate in whole pixels within [0, bound]; no value when it is not finite.
std::optional<int> region_corner_px(float value, int bound) {
    // NaN and the infinities give no value, so region_rect returns an empty rectangle instead of
    // converting a non-finite float to int.
    if (!std::isfinite(value)) return std::nullopt;
    // Clamping in double before truncating keeps very large floats within int range: with bound
    // 640, -3.7 becomes 0, 700.4 becomes 640 and 12.9 becomes 12.
    const double clamped = std::clamp(static_cast<double>(value), 0.0, static_cast<double>(bound));
    return trunc_to_int(clamped);
}

// A two-dimensional header on plane (n, c) of a planar frame; no copy.
cv::Mat planar_plane_view(const cv::Mat& frame, int n, int c) {
    // size[2] and size[3] are the plane's rows and columns, and step[2] is the byte stride of one
    // row in the four-axis array. The header shares the array's data, so writing through it writes
    // the array. The const_cast lets one helper serve both sides; views over a const frame are
    // only read from here.
    const int rows = frame.size[2];
    const int cols = frame.size[3];
    return cv::Mat(rows, cols, frame.type(), const_cast<uchar*>(frame.ptr(n, c)), frame.step[2]);
}

// Formats a shape for messages, e.g. {1, 3, 60, 60} becomes "(1, 3, 60, 60)"; an empty shape gives
// "()".
std::string planar_shape_text(const std::vector<int>& shape) {
    std::string text = "(";
    for (size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(shape[i]);
    }
    return text + ")";
}

}  // namespace

cv::Mat to_planar(const cv::Mat& image) {
    // A multi-channel Mat with two dims is the interleaved camera image; an array that is already
    // planar has four dims and is refused.
    if (image.empty() || image.dims != 2) {
        throw ValueError("A frame to make planar must be a non-empty two-dimensional image");
    }
    const int channels = image.channels();
    const int sizes[] = {1, channels, image.rows, image.cols};
    // The result has one-channel elements of the image's depth, so an 8-bit three-channel 480 x
    // 640 image gives an 8-bit (1, 3, 480, 640) array.
    cv::Mat planar(4, sizes, CV_MAKETYPE(image.depth(), 1));
    std::vector<cv::Mat> planes;
    planes.reserve(static_cast<size_t>(channels));
    // Each view already has the size and type of one channel, so cv::split fills these views in
    // place and allocates nothing; the channels land directly in planar's planes.
    for (int c = 0; c < channels; ++c) planes.push_back(planar_plane_view(planar, 0, c));
    cv::split(image, planes);
    return planar;
}

// Example: a 480 x 640 three-channel image has two dims plus one, so three; a planar frame has
// four dims of one channel, so four; a one-channel image counts two.
int array_rank(const cv::Mat& array) { return array.dims + (array.channels() > 1 ? 1 : 0); }

cv::Rect region_rect(const FaceResult& roi, int width, int height) {
    // The far corner is summed in single precision. Position (100.5, 40) and size (60, 60) give
    // far (160.5, 100), and the rectangle is x 100, y 40, 60 wide and 60 high.
    const cv::Vec2f far = roi.position + roi.size;
    const std::optional<int> x1 = region_corner_px(roi.position[0], width);
    const std::optional<int> y1 = region_corner_px(roi.position[1], height);
    const std::optional<int> x2 = region_corner_px(far[0], width);
    const std::optional<int> y2 = region_corner_px(far[1], height);
    // An empty result keeps whichever near corner is known, else 0, with zero width and height;
    // callers only test rect.empty().
    if (!x1 || !y1 || !x2 || !y2 || *x2 <= *x1 || *y2 <= *y1) {
        return cv::Rect(x1.value_or(0), y1.value_or(0), 0, 0);
    }
    return cv::Rect(*x1, *y1, *x2 - *x1, *y2 - *y1);
}

namespace {

// The region's rectangle of pixels in a planar frame (N, C, H, W); ValueError for any other array.
cv::Rect planar_region_rect(const cv::Mat& frame, const FaceResult& roi) {
    // A four-dimensional Mat with interleaved channels is refused as well. Rank in the message is
    // counted by array_rank.
    if (frame.dims != 4 || frame.channels() != 1) {
        throw ValueError(
            "A region is cut out of a planar frame (N, C, H, W), not out of an array "
            "of " +
            std::to_string(array_rank(frame)) + " axes");
    }
    // size[3] is the width W and size[2] the height H of a planar frame.
    return region_rect(roi, frame.size[3], frame.size[2]);
}

// A planar array of its own holding the rectangle's samples (no rows or columns for an empty one).
cv::Mat copy_planar_region(const cv::Mat& frame, const cv::Rect& rect) {
    // Keeping the frame's N and C makes the crop itself a planar frame that resize_input can take.
    const int sizes[] = {frame.size[0], frame.size[1], rect.height, rect.width};
    cv::Mat crop(4, sizes, frame.type());
    // An empty rectangle leaves a zero row or column axis and nothing to copy.
    if (rect.empty()) return crop;
    for (int n = 0; n < frame.size[0]; ++n) {
        for (int c = 0; c < frame.size[1]; ++c) {
            cv::Mat target = planar_plane_view(crop, n, c);
            // The source and target planes have the same size and type, so copyTo writes into
            // crop's memory instead of reallocating the view.
            planar_plane_view(frame, n, c)(rect).copyTo(target);
        }
    }
    return crop;
}

}  // namespace

cv::Mat cut_roi(const cv::Mat& frame, const FaceResult& roi) {
    return copy_planar_region(frame, planar_region_rect(frame, roi));
}

cv::Mat roi_view(const cv::Mat& frame, const FaceResult& roi) {
    const cv::Rect rect = planar_region_rect(frame, roi);
    // An empty region gives the empty crop, with its four axes.
    if (rect.empty()) return copy_planar_region(frame, rect);
    // Every batch entry and plane is kept and only rows and columns are narrowed, so the result
    // shares the frame's data and steps. Such a view is in general not continuous, which to_floats
    // handles by cloning.
    const cv::Range ranges[] = {cv::Range::all(), cv::Range::all(),
                                cv::Range(rect.y, rect.y + rect.height),
                                cv::Range(rect.x, rect.x + rect.width)};
    return frame(ranges);
}

std::vector<cv::Mat> cut_rois(const cv::Mat& frame, const std::vector<FaceResult>& rois) {
    std::vector<cv::Mat> crops;
    crops.reserve(rois.size());
    // One copy per region, in the regions' order; no regions give an empty vector.
    for (const FaceResult& roi : rois) crops.push_back(cut_roi(frame, roi));
    return crops;
}

cv::Mat resize_input(const cv::Mat& frame, const std::vector<int>& target_shape) {
    const int rank = array_rank(frame);
    // The rank is checked first, so a three-axis interleaved image against a four-entry shape gets
    // this AssertionError before any other check.
    if (rank != static_cast<int>(target_shape.size())) {
        throw AssertionError("Expected a frame with " + std::to_string(target_shape.size()) +
                             " dimensions, but got " + std::to_string(rank));
    }
    if (frame.size[0] != 1) throw AssertionError("Only batch size 1 is supported");
    if (target_shape.size() != 4) {
        throw ValueError("A network input shape has four entries (n, c, h, w), not " +
                         std::to_string(target_shape.size()));
    }
    if (frame.dims != 4) {
        throw ValueError("resize_input takes a planar frame (1, C, H, W)");
    }
    const int planes = frame.size[1];
    const int rows = frame.size[2];
    const int cols = frame.size[3];
    if (rows <= 0 || cols <= 0 || planes <= 0) {
        throw ValueError("Cannot resize an image of " + std::to_string(rows) + " rows and " +
                         std::to_string(cols) + " columns to a network input: it is empty");
    }
    const int n = target_shape[0];
    const int c = target_shape[1];
    const int h = target_shape[2];
    const int w = target_shape[3];
    // The product is taken in long long so large shape values cannot overflow. Example: 3 planes
    // pass (1, 3, 60, 60) but fail (1, 1, 60, 60).
    if (n < 1 || c < 1 || h < 1 || w < 1 || static_cast<long long>(n) * c != planes) {
        throw ValueError("Cannot reshape an image of " + std::to_string(planes) +
                         " planes to the shape " + planar_shape_text(target_shape));
    }
    const int sizes[] = {n, c, h, w};
    cv::Mat out(4, sizes, frame.type());
    // With equal height and width the planes are copied exactly, with no resampling.
    if (h == rows && w == cols) {
        for (int p = 0; p < planes; ++p) {
            // Plane p goes to batch entry p / c, channel p % c. With n of 1 this is entry 0,
            // channel p; with more entries the frame's planes are dealt across the batch in order.
            cv::Mat target = planar_plane_view(out, p / c, p % c);
            planar_plane_view(frame, 0, p).copyTo(target);
        }
        return out;
    }
    // Bilinear resampling treats every plane on its own, so plane by plane gives the samples of
    // resizing the interleaved image, without moving the channel axis twice.
    for (int p = 0; p < planes; ++p) {
        cv::Mat target = planar_plane_view(out, p / c, p % c);
        cv::resize(planar_plane_view(frame, 0, p), target, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    }
    return out;
}

std::vector<float> to_floats(const cv::Mat& array) {
    // A view such as roi_view's has gaps between its rows; the clone makes the samples one run
    // that can be read from data.
    const cv::Mat source = array.isContinuous() ? array : array.clone();
    const size_t count = source.total() * static_cast<size_t>(source.channels());
    std::vector<float> values(count);
    if (count == 0) return values;
    // The samples are read as one row of one-channel elements of the source depth, so convertTo
    // changes only the type. A (1, 3, 60, 60) 8-bit array becomes 10800 floats.
    const cv::Mat flat(1, static_cast<int>(count), CV_MAKETYPE(source.depth(), 1),
                       const_cast<uchar*>(source.data));
    // target wraps the vector's buffer, and its size and type already match, so convertTo writes
    // the floats into values.
    cv::Mat target(1, static_cast<int>(count), CV_32F, values.data());
    flat.convertTo(target, CV_32F);
    return values;
}

}  // namespace vantor::eye
