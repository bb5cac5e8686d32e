/*
 * Turns two spacing fractions into a rectangle centred in the frame and draws it in blue; the
 * frame size is fixed when the element is created.
 */
#include "tools/display_elements/area_of_interest_element.hpp"

#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "tools/display_elements/draw_helpers.hpp"
#include "tools/display_elements/element_args.hpp"
#include "tools/display_elements/frame_size_args.hpp"

namespace vantor {

AreaOfInterestElement::AreaOfInterestElement(int height, int width)
    : height_(height), width_(width) {}

std::shared_ptr<DisplayElement> AreaOfInterestElement::create(const DisplayArgs& args) {
    const auto [height, width] = frame_size_args(args, "AreaOfInterestElement");
    return std::make_shared<AreaOfInterestElement>(height, width);
}

void AreaOfInterestElement::update(const DisplayArgs& args) {
    const ElementArgs in(args, "update", {{"width_spacing", false}, {"height_spacing", false}});
    const auto width_spacing = in.optional_number("width_spacing");
    const auto height_spacing = in.optional_number("height_spacing");
    if (!width_spacing && !height_spacing) {
        aoi_start_.reset();
        aoi_end_.reset();
        return;
    }
    if (!width_spacing || !height_spacing) {
        throw TypeError("update() needs both width_spacing and height_spacing, or neither");
    }
    // Half of the frame that lies outside the span: with height 480, width 640 and both spacings
    // 0.5, these are 120 and 160, so the rectangle runs from (160, 120) to (480, 360).
    const double height_from_origin = (height_ * (1 - *height_spacing)) * 0.5;
    const double width_from_origin = (width_ * (1 - *width_spacing)) * 0.5;
    const auto start = to_pixel(width_from_origin, height_from_origin);
    const auto end = to_pixel(width_ - width_from_origin, height_ - height_from_origin);
    // Checked before either corner is stored, so a bad spacing keeps the previous rectangle.
    if (!start || !end) throw ValueError("update() spacings give no pixel rectangle");
    aoi_start_ = start;
    aoi_end_ = end;
}

void AreaOfInterestElement::update_display(cv::Mat& image) {
    // Both corners are set or cleared together, so checking the start covers the end.
    if (!aoi_start_) return;
    cv::rectangle(image, *aoi_start_, *aoi_end_, colour("blue"), 1);
}

}  // namespace vantor
