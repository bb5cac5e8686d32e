/*
 * Draws face landmarks as small dots. update replaces the points and the face-box corners on every
 * call. drawLandMarks maps each relative point into the box, and update_display calls it only when
 * both corners exist.
 */
#include "tools/display_elements/face_land_mark_element.hpp"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "tools/display_elements/draw_helpers.hpp"
#include "tools/display_elements/element_args.hpp"

namespace vantor {

std::shared_ptr<DisplayElement> FaceLandMarkElement::create(const DisplayArgs& args) {
    ElementArgs(args, "FaceLandMarkElement", {});
    return std::make_shared<FaceLandMarkElement>();
}

void FaceLandMarkElement::update(const DisplayArgs& args) {
    const ElementArgs in(args, "update",
                         {{"landmarks", false}, {"headTl", false}, {"headBr", false}});
    auto landmarks = in.number_lists("landmarks");
    auto tl = in.optional_numbers("headTl");
    auto br = in.optional_numbers("headBr");
    land_marks_ = std::move(landmarks);
    head_tl_ = std::move(tl);
    head_br_ = std::move(br);
}

void FaceLandMarkElement::update_display(cv::Mat& image) {
    if (head_tl_ && head_br_) drawLandMarks(image);
}

cv::Mat& FaceLandMarkElement::drawLandMarks(cv::Mat& frame) {
    // Here the corners must have exactly two components; a longer list draws nothing.
    if (!head_tl_ || !head_br_ || head_tl_->size() != 2 || head_br_->size() != 2) return frame;
    // A single point that is not a pair suppresses every dot for this frame.
    const bool all_pairs = std::all_of(land_marks_.begin(), land_marks_.end(),
                                       [](const auto& p) { return p.size() == 2; });
    if (!all_pairs) return frame;
    const auto& tl = *head_tl_;
    const auto& br = *head_br_;
    for (const auto& p : land_marks_) {
        const double w = br[0] - tl[0];
        const double h = br[1] - tl[1];
        // A point is placed at the top-left corner plus its fraction of the box size. With tl
        // (100, 50), br (300, 250) and p (0.5, 0.5), the dot lands at (200, 150).
        const auto centre = to_pixel(tl[0] + w * p[0], tl[1] + h * p[1]);
        // The colour is in OpenCV's BGR order, so (255, 255, 0) is cyan.
        if (centre) cv::circle(frame, *centre, 2, cv::Scalar(255, 255, 0), 4);
    }
    return frame;
}

}  // namespace vantor
