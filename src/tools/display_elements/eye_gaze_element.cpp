/*
 * Draws gaze arrows from both eye centres. update replaces the face-box corners, the landmarks and
 * the gaze on every call. update_display calls drawGaze only when both corners exist. drawGaze
 * places the landmarks relative to the box and draws the same gaze vector from each eye.
 */
#include "tools/display_elements/eye_gaze_element.hpp"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "tools/display_elements/draw_helpers.hpp"
#include "tools/display_elements/element_args.hpp"

namespace vantor {

std::shared_ptr<DisplayElement> EyeGazeElement::create(const DisplayArgs& args) {
    ElementArgs(args, "EyeGazeElement", {});
    return std::make_shared<EyeGazeElement>();
}

void EyeGazeElement::update(const DisplayArgs& args) {
    const ElementArgs in(
        args, "update",
        {{"headTl", false}, {"headBr", false}, {"landmarks", false}, {"gaze", false}});
    auto tl = in.optional_numbers("headTl");
    auto br = in.optional_numbers("headBr");
    auto landmarks = in.number_lists("landmarks");
    auto gaze = in.optional_numbers("gaze");
    head_tl_ = std::move(tl);
    head_br_ = std::move(br);
    landmarks_ = std::move(landmarks);
    gaze_ = std::move(gaze);
}

void EyeGazeElement::update_display(cv::Mat& image) {
    if (head_tl_ && head_br_) drawGaze(image);
}

cv::Mat& EyeGazeElement::drawGaze(cv::Mat& frame) {
    // These size checks guard the indexing below: corners [0] and [1], gaze [0] and [1], and
    // landmarks 0 to 3 with two components each.
    if (!head_tl_ || !head_br_ || head_tl_->size() < 2 || head_br_->size() < 2) return frame;
    if (!gaze_ || gaze_->size() < 2 || landmarks_.size() < 4) return frame;
    for (int k = 0; k < 4; ++k) {
        if (landmarks_[k].size() < 2) return frame;
    }
    const auto& tl = *head_tl_;
    const auto& br = *head_br_;
    // The box size is taken as is; a bottom-right corner left of or above the top-left corner
    // gives a negative size.
    const double w = br[0] - tl[0];
    const double h = br[1] - tl[1];
    // Relative points are scaled by the box size and offset by its top-left corner. With tl (100,
    // 50), br (300, 250) and a point (0.25, 0.4), the result is (150, 130).
    auto point = [&](int k) {
        return cv::Point2d(landmarks_[k][0] * w + tl[0], landmarks_[k][1] * h + tl[1]);
    };
    const cv::Point2d p0 = point(0), p1 = point(1), p2 = point(2), p3 = point(3);
    // Each eye centre is the midpoint of its two bounding points.
    const auto e1 = to_pixel((p0.x + p1.x) / 2, (p0.y + p1.y) / 2);
    const auto e2 = to_pixel((p2.x + p3.x) / 2, (p2.y + p3.y) / 2);
    // The arrow length is scaled by 0.4 of the box width. The y component is negated because image
    // rows grow downward. With w 200 and gaze (0.5, 0.25), a is 80, dx is 40 and dy is -20.
    const double a = 0.4 * w;
    const double dx = std::trunc((*gaze_)[0] * a);
    const double dy = std::trunc(-(*gaze_)[1] * a);
    for (const auto& eye : {e1, e2}) {
        // An eye without a pixel point is skipped, and the other eye still gets its arrow.
        if (!eye) continue;
        const auto tip = to_pixel(eye->x + dx, eye->y + dy);
        if (tip) cv::arrowedLine(frame, *eye, *tip, cv::Scalar(0, 255, 0), 3);
    }
    return frame;
}

}  // namespace vantor
