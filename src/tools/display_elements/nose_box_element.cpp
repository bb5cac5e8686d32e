/*
 * Draws the nose box and the tracked nose point over a frame whose size is fixed at construction.
 * update turns fractions of that size into pixel points and stores them only when every conversion
 * succeeds. update_display draws the box whenever a centre is stored. It adds the point and its
 * line to the box centre only when a point is also known.
 */
#include "tools/display_elements/nose_box_element.hpp"

#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "tools/display_elements/draw_helpers.hpp"
#include "tools/display_elements/element_args.hpp"
#include "tools/display_elements/frame_size_args.hpp"

namespace vantor {

namespace {
// No value gives no point; any other value must be exactly two numbers.
std::optional<std::pair<double, double>> fraction_point(const ElementArgs& in,
                                                        std::string_view name) {
    const auto numbers = in.optional_numbers(name);
    if (!numbers) return std::nullopt;
    if (numbers->size() != 2) in.wrong(name, "a pair of numbers or no value");
    return std::make_pair((*numbers)[0], (*numbers)[1]);
}
}  // namespace

NoseBoxElement::NoseBoxElement(int height, int width) : height_(height), width_(width) {}

std::shared_ptr<DisplayElement> NoseBoxElement::create(const DisplayArgs& args) {
    const auto [height, width] = frame_size_args(args, "NoseBoxElement");
    return std::make_shared<NoseBoxElement>(height, width);
}

void NoseBoxElement::update(const DisplayArgs& args) {
    const ElementArgs in(
        args, "update", {{"nose_box_size", true}, {"nose_point", true}, {"nose_box_centre", true}});
    const auto size = in.optional_number("nose_box_size");
    const auto point = fraction_point(in, "nose_point");
    const auto centre = fraction_point(in, "nose_box_centre");
    // A size without a centre is allowed; a centre without a size is refused.
    if (centre && !size) in.wrong("nose_box_size", "a number when a centre is given");

    std::optional<cv::Point> point_pixel;
    if (point) {
        // Fractions are scaled by the frame size. On a 640 by 480 frame, the point (0.5, 0.25)
        // becomes (320, 120).
        point_pixel = to_pixel(point->first * width_, point->second * height_);
        if (!point_pixel) throw ValueError("update() nose_point gives no pixel");
    }
    std::optional<cv::Point> start, end, centre_pixel;
    if (centre) {
        const auto [cx, cy] = *centre;
        const double s = *size;
        // The box spans the centre plus or minus the size, in each dimension as a fraction of that
        // dimension. On 640 by 480, centre (0.5, 0.5) and size 0.1 give start (256, 192), end
        // (384, 288) and centre (320, 240).
        const double height_from_origin = height_ * (cy - s);
        const double width_from_origin = width_ * (cx - s);
        start = to_pixel(width_from_origin, height_from_origin);
        end = to_pixel(width_from_origin + 2 * s * width_, height_from_origin + 2 * s * height_);
        centre_pixel = to_pixel(width_ * cx, height_ * cy);
        if (!start || !end || !centre_pixel) {
            throw ValueError("update() nose box gives no pixel rectangle");
        }
    }

    // Every conversion has succeeded before this point, so a throw above leaves the stored state
    // unchanged. A missing point keeps the last one; everything else is replaced, so no centre
    // clears the box.
    if (point_pixel) nose_point_ = point_pixel;
    nose_box_size_ = size;
    nose_box_centre_ = centre;
    nose_box_start_ = start;
    nose_box_end_ = end;
    centre_pixel_ = centre_pixel;
}

void NoseBoxElement::update_display(cv::Mat& image) {
    if (!nose_box_centre_) return;
    // The corners and the centre pixel are set whenever a centre is stored, which is why they can
    // be dereferenced here.
    cv::rectangle(image, *nose_box_start_, *nose_box_end_, colour("blue"), 2);
    if (!nose_point_) return;
    cv::line(image, *centre_pixel_, *nose_point_, colour("green"), 1);
    cv::circle(image, *nose_point_, 5, colour("red"), cv::FILLED);
}

}  // namespace vantor
