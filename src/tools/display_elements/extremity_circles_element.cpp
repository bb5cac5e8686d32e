/*
 * Draws one filled circle per trigger target, with its count in the centre. update checks that
 * each dict entry has the shape [[x, y], activated, repeats] and turns each centre into a pixel
 * point. It replaces the stored circles only after every entry has passed. update_display colours
 * each circle by its activated flag.
 */
#include "tools/display_elements/extremity_circles_element.hpp"

#include <opencv2/imgproc.hpp>

#include "tools/display_elements/draw_helpers.hpp"
#include "tools/display_elements/element_args.hpp"

namespace vantor {

std::shared_ptr<DisplayElement> ExtremityCirclesElement::create(const DisplayArgs& args) {
    ElementArgs(args, "ExtremityCirclesElement", {});
    return std::make_shared<ExtremityCirclesElement>();
}

void ExtremityCirclesElement::update(const DisplayArgs& args) {
    const ElementArgs in(args, "update", {{"extremity_circles_dict", true}});
    constexpr const char* kName = "extremity_circles_dict";
    constexpr const char* kShape = "a dict of name to [[x, y], activated, repeats]";
    const Value& dict = in.value(kName);
    if (!dict.is_dict()) in.wrong(kName, kShape);
    std::vector<Circle> circles;
    for (const auto& entry : dict.as_dict()) {
        const Value& record = entry.second;
        // The record must have exactly three fields so that fields[0] to fields[2] can be indexed
        // below.
        if (!record.is_list() || record.as_list().size() != 3) in.wrong(kName, kShape);
        const ValueList& fields = record.as_list();
        if (!fields[0].is_list() || !fields[1].is_bool() || !fields[2].is_int()) {
            in.wrong(kName, kShape);
        }
        // The centre list must hold exactly two numbers.
        const std::vector<double> xy = numbers_of(fields[0], kName);
        if (xy.size() != 2) in.wrong(kName, kShape);
        // to_pixel gives no value when the coordinates cannot become a pixel point, and such a
        // centre is refused.
        const auto centre = to_pixel(xy[0], xy[1]);
        if (!centre) in.wrong(kName, "centres in pixels");
        circles.push_back({*centre, fields[1].as_bool(), fields[2].as_int()});
    }
    // The whole set is replaced, so triggers missing from this dict disappear.
    circles_ = std::move(circles);
}

void ExtremityCirclesElement::update_display(cv::Mat& image) {
    for (const Circle& c : circles_) {
        cv::circle(image, c.centre, kRadius, colour(c.activated ? "green" : "red"), cv::FILLED);
        const std::string label = decimal(c.repeats);
        int baseline = 0;
        const cv::Size size = cv::getTextSize(label, font_, 0.6, 2, &baseline);
        // putText places text by its bottom-left corner, so the origin is shifted left by half the
        // width and down by half the height. For a centre at (100, 100) and a label 21 by 14
        // pixels, the integer halves give an origin of (90, 107).
        const auto origin = to_pixel(static_cast<double>(c.centre.x) - size.width / 2,
                                     static_cast<double>(c.centre.y) + size.height / 2);
        // When the label has no pixel origin, only the label is skipped; the circle is already
        // drawn.
        if (!origin) continue;
        cv::putText(image, label, *origin, font_, 0.6, colour("black"), 2, 0);
    }
}

}  // namespace vantor
