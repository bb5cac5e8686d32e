/*
 * Draws the face box as a green rectangle. update replaces both corners on every call, and
 * update_display draws only while both are present.
 */
#include "tools/display_elements/face_box_element.hpp"

#include <opencv2/imgproc.hpp>

#include "tools/display_elements/draw_helpers.hpp"
#include "tools/display_elements/element_args.hpp"

namespace vantor {

std::shared_ptr<DisplayElement> FaceBoxElement::create(const DisplayArgs& args) {
    ElementArgs(args, "FaceBoxElement", {});
    return std::make_shared<FaceBoxElement>();
}

void FaceBoxElement::update(const DisplayArgs& args) {
    const ElementArgs in(args, "update", {{"tl", false}, {"br", false}});
    auto tl = in.optional_numbers("tl");
    auto br = in.optional_numbers("br");
    start_pos_ = std::move(tl);
    end_pos_ = std::move(br);
}

void FaceBoxElement::update_display(cv::Mat& image) {
    if (start_pos_ && end_pos_) drawBox(image);
}

cv::Mat& FaceBoxElement::drawBox(cv::Mat& image) {
    // corner_pixel gives no value for a corner it cannot turn into a pixel point; if either corner
    // lacks one, nothing is drawn.
    const auto start = corner_pixel(start_pos_);
    const auto end = corner_pixel(end_pos_);
    if (start && end) cv::rectangle(image, *start, *end, colour("green"), 2);
    return image;
}

}  // namespace vantor
