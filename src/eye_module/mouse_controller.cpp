/*
 * Maps landmark fractions of the face crop to frame pixels, builds a square box around each eye
 * pair and cuts the eye images out of the frame. Every box step goes through one helper that
 * answers no value where a number cannot be held, so the throwing entry point and the optional
 * ones share the same arithmetic.
 */
#include "eye_module/mouse_controller.hpp"

#include <cmath>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye {

namespace {

constexpr double kEyePointFarOutside = 1e8;

// Example: points (100, 50) and (120, 50) at scale 1.8 give distance 20, side 36, centre (110, 50)
// and start (92, 32), so [92, 32, 36, 36]. Any non-finite value or one beyond int range yields no
// value.
std::optional<std::array<int, 4>> eye_box_if_representable(cv::Point2d point1, cv::Point2d point2,
                                                           double scale) {
    // The first point rounded to single precision before the difference.
    const double x1 = static_cast<double>(static_cast<float>(point1.x));
    const double y1 = static_cast<double>(static_cast<float>(point1.y));
    const double distance = std::hypot(x1 - point2.x, y1 - point2.y);
    const std::optional<int> side = trunc_to_int(scale * distance);
    if (!side) return std::nullopt;
    const double cx = (point1.x + point2.x) / 2.0;
    const double cy = (point1.y + point2.y) / 2.0;
    const std::optional<int> start_x = trunc_to_int(cx - *side / 2.0);
    const std::optional<int> start_y = trunc_to_int(cy - *side / 2.0);
    if (!start_x || !start_y) return std::nullopt;
    return std::array<int, 4>{*start_x, *start_y, *side, *side};
}

}  // namespace

// Nothing from the arguments is kept; every method works only from its inputs.
MouseController::MouseController(const GazeArgs& /*args*/) {}

std::array<int, 4> MouseController::create_eye_bounding_box(cv::Point2d point1, cv::Point2d point2,
                                                            double scale) {
    const std::optional<std::array<int, 4>> box = eye_box_if_representable(point1, point2, scale);
    // The optional result becomes a ValueError for callers that need a box.
    if (!box) {
        throw ValueError("An eye box needs finite points whose box fits in whole pixels");
    }
    return *box;
}

std::optional<std::pair<cv::Rect, cv::Rect>> MouseController::eye_boxes(
    const LandMarkResult& landmarks, const FaceResult& face, int frame_width, int frame_height) {
    // Points are fractions of the crop the landmark network saw: the region actually cut.
    const cv::Rect crop = region_rect(face, frame_width, frame_height);
    cv::Point2d points[4];
    for (size_t i = 0; i < 4; ++i) {
        const cv::Vec2f& p = landmarks[i];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return std::nullopt;
        // Example: a crop at x 200 with width 100 maps a fraction of 0.25 to pixel 225.
        points[i] = cv::Point2d(static_cast<double>(p[0]) * crop.width + crop.x,
                                static_cast<double>(p[1]) * crop.height + crop.y);
        // So far out that its box lies outside any frame, and box arithmetic stays in an int.
        if (std::abs(points[i].x) > kEyePointFarOutside ||
            std::abs(points[i].y) > kEyePointFarOutside) {
            return std::nullopt;
        }
    }
    const auto a = eye_box_if_representable(points[0], points[1], kEyeBoxScale);
    const auto b = eye_box_if_representable(points[2], points[3], kEyeBoxScale);
    if (!a || !b) return std::nullopt;
    return std::pair{cv::Rect((*a)[0], (*a)[1], (*a)[2], (*a)[3]),
                     cv::Rect((*b)[0], (*b)[1], (*b)[2], (*b)[3])};
}

std::optional<std::pair<cv::Mat, cv::Mat>> MouseController::landmark_post_processing(
    const LandMarkResult& landmarks, const std::vector<FaceResult>& roi,
    const cv::Mat& org_frame) const {
    if (roi.empty()) throw IndexError("Eye images need a face region, and none was given");
    const auto boxes = eye_boxes(landmarks, roi.front(), org_frame.cols, org_frame.rows);
    if (!boxes) return std::nullopt;
    const cv::Rect frame(0, 0, org_frame.cols, org_frame.rows);
    // Intersecting with the frame rectangle clips a box that runs past an edge; a box wholly
    // outside becomes empty.
    const cv::Rect a = boxes->first & frame;
    const cv::Rect b = boxes->second & frame;
    if (a.empty() || b.empty()) return std::nullopt;
    // Each ROI of org_frame shares its pixels, so the images stay valid only while that frame's
    // data lives, and they change with it.
    return std::pair{org_frame(b), org_frame(a)};
}

}  // namespace vantor::eye
