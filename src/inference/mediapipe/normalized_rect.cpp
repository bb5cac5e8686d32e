/*
 * Builds and adjusts rotated, image-normalised regions. A detection's box and two of its keypoints
 * give a rect whose rotation turns the keypoint line onto a target angle. transform_rect shifts a
 * rect along its own axes and rescales it. Overlapping rects are then thinned by axis-aligned IoU,
 * with later rects replacing earlier ones.
 */
#include "inference/mediapipe/normalized_rect.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "inference/mediapipe/non_max_suppression.hpp"

namespace vantor::mediapipe {

double normalize_radians(double angle) {
    constexpr double two_pi = 2.0 * std::numbers::pi;
    // Wraps the angle into [−π, π); e.g. 3π/2 gives floor(1.25) = 1 and so 3π/2 − 2π = −π/2.
    return angle - two_pi * std::floor((angle + std::numbers::pi) / two_pi);
}

double rotation_between(Point2 start, Point2 end, double target_angle, int image_width,
                        int image_height) {
    // Offsets are taken in pixels so that non-square images give true angles; dy is negated
    // because image y grows downward.
    const double dx = (end.x - start.x) * image_width;
    const double dy = (end.y - start.y) * image_height;
    // For example, target π/2 with the end straight above the start gives atan2 = π/2 and rotation
    // 0.
    return normalize_radians(target_angle - std::atan2(-dy, dx));
}

NormalizedRect rect_from_detection(const Detection& detection, int start_keypoint, int end_keypoint,
                                   double target_angle, int image_width, int image_height) {
    const int count = static_cast<int>(detection.keypoints.size());
    // Both indices are checked before either is read; the IndexError names the first bad one.
    for (int k : {start_keypoint, end_keypoint}) {
        if (k < 0 || k >= count) {
            throw IndexError(
                std::vector<std::string>{"Detection has no keypoint ", std::to_string(k)});
        }
    }
    NormalizedRect rect;
    rect.x_center = (detection.xmin + detection.xmax) / 2;
    rect.y_center = (detection.ymin + detection.ymax) / 2;
    rect.width = detection.width();
    rect.height = detection.height();
    rect.rotation =
        rotation_between(detection.keypoints[start_keypoint], detection.keypoints[end_keypoint],
                         target_angle, image_width, image_height);
    return rect;
}

NormalizedRect transform_rect(const NormalizedRect& rect, const RectTransformation& transformation,
                              int image_width, int image_height) {
    // Shifts are fractions of the rect's own pixel sides, rotated by its angle and converted back
    // per axis. With rotation 0, shift_y 0.5 moves the centre down by half the rect's height.
    const double w_px = rect.width * image_width;
    const double h_px = rect.height * image_height;
    const double c = std::cos(rect.rotation);
    const double s = std::sin(rect.rotation);
    NormalizedRect out = rect;
    out.x_center +=
        (w_px * transformation.shift_x * c - h_px * transformation.shift_y * s) / image_width;
    out.y_center +=
        (w_px * transformation.shift_x * s + h_px * transformation.shift_y * c) / image_height;
    // The square side is in pixels, so its normalised width and height differ on non-square
    // images; squaring happens before the scale factors apply.
    if (transformation.square_long) {
        const double side = std::max(w_px, h_px);
        out.width = side / image_width;
        out.height = side / image_height;
    }
    out.width *= transformation.scale_x;
    out.height *= transformation.scale_y;
    return out;
}

double rect_iou(const NormalizedRect& a, const NormalizedRect& b) {
    // Rotation is ignored: each rect becomes its unrotated axis-aligned box, with score 0 and no
    // keypoints.
    const auto extent = [](const NormalizedRect& r) {
        return Detection{0.0,
                         r.x_center - r.width / 2,
                         r.y_center - r.height / 2,
                         r.x_center + r.width / 2,
                         r.y_center + r.height / 2,
                         {}};
    };
    return box_iou(extent(a), extent(b));
}

std::vector<NormalizedRect> merge_overlapping_rects(const std::vector<NormalizedRect>& rects,
                                                    double min_iou) {
    std::vector<NormalizedRect> out;
    out.reserve(rects.size());
    for (const auto& rect : rects) {
        // Each incoming rect removes every kept rect it overlaps above min_iou. The latest rect of
        // an overlapping chain survives, and survivors keep their input order.
        std::erase_if(out,
                      [&](const NormalizedRect& kept) { return rect_iou(kept, rect) > min_iou; });
        out.push_back(rect);
    }
    return out;
}

}  // namespace vantor::mediapipe
