/*
 * Draws head pose. update stores the angle values and the face-box corners, replacing all three on
 * every call. drawHeadPos writes the angles as text in the corner, then draws three axis lines
 * from the box centre. The lines are rotated by the angles using their sines and cosines.
 * draw_text splits the text into lines and stacks them downward, with an optional outline under
 * each line.
 */
#include "tools/display_elements/head_pos_element.hpp"

#include <cmath>
#include <numbers>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "tools/display_elements/draw_helpers.hpp"
#include "tools/display_elements/element_args.hpp"
#include "tools/display_elements/text_lines.hpp"

namespace vantor {

namespace {
// Integer values go through decimal and the rest through format_real, so an angle given as an
// integer prints as an integer.
std::string number_text(const Value& v) {
    return v.is_int() ? decimal(v.as_int()) : format_real(v.as_number());
}
}  // namespace

std::shared_ptr<DisplayElement> HeadPosElement::create(const DisplayArgs& args) {
    ElementArgs(args, "HeadPosElement", {});
    return std::make_shared<HeadPosElement>();
}

void HeadPosElement::update(const DisplayArgs& args) {
    const ElementArgs in(args, "update",
                         {{"headInfo", false}, {"headTl", false}, {"headBr", false}});
    // Checked for numbers; kept as values so that whole angles print as they were given.
    in.optional_numbers("headInfo");
    const Value& info = in.value("headInfo");
    auto tl = in.optional_numbers("headTl");
    auto br = in.optional_numbers("headBr");
    // No value clears the angles; otherwise the checked list is kept as values.
    head_info_ = info.is_none() ? std::nullopt : std::optional<ValueList>(info.as_list());
    head_tl_ = std::move(tl);
    head_br_ = std::move(br);
}

void HeadPosElement::update_display(cv::Mat& image) {
    if (head_tl_ && head_br_) drawHeadPos(image);
}

// The caller must pass at least three entries; drawHeadPos checks this before calling.
std::string HeadPosElement::head_pos_text(const ValueList& angles) {
    return "yaw: " + number_text(angles[0]) + " \r\n pitch: " + number_text(angles[1]) +
           " \r\n roll: " + number_text(angles[2]) + " \r\n";
}

cv::Mat& HeadPosElement::drawHeadPos(cv::Mat& frame) {
    if (!head_info_ || head_info_->size() < 3 || !head_tl_ || !head_br_ || head_tl_->size() < 2 ||
        head_br_->size() < 2) {
        return frame;
    }
    const auto& tl = *head_tl_;
    const auto& br = *head_br_;
    const double w = br[0] - tl[0];
    const double h = br[1] - tl[1];
    const double yaw = (*head_info_)[0].as_number();
    const double pitch = (*head_info_)[1].as_number();
    const double roll = (*head_info_)[2].as_number();

    // The text always starts at the frame's top-left corner, whatever the box position.
    draw_text(frame, head_pos_text(*head_info_), {0, 0});

    // The angles are in degrees and are converted to radians for sin and cos.
    const double sY = std::sin(yaw * std::numbers::pi / 180.0);
    const double sP = std::sin(pitch * std::numbers::pi / 180.0);
    const double sR = std::sin(roll * std::numbers::pi / 180.0);
    const double cY = std::cos(yaw * std::numbers::pi / 180.0);
    const double cP = std::cos(pitch * std::numbers::pi / 180.0);
    const double cR = std::cos(roll * std::numbers::pi / 180.0);
    // The axis length is 0.4 of the box width, so a box 200 pixels wide gives 80 pixels.
    const double L = 0.4 * w;
    const auto centre = to_pixel(tl[0] + w / 2, tl[1] + h / 2);
    if (!centre) return frame;
    const double xC = centre->x;
    const double yC = centre->y;

    struct Axis {
        cv::Scalar colour;
        double x;
        double y;
    };
    // The red, green and blue lines (in BGR) are the rotated axes, with offsets truncated toward
    // zero. With all angles zero, L of 80 and the centre at (200, 150), red ends at (280, 150) and
    // green at (200, 70). Blue ends at the centre itself, so it is not visible.
    const Axis axes[] = {
        {cv::Scalar(0, 0, 255), xC + std::trunc(L * (cR * cY + sY * sP * sR)),
         yC + std::trunc(L * cP * sR)},
        {cv::Scalar(0, 255, 0), xC + std::trunc(L * (cR * sY * sP + cY * sR)),
         yC - std::trunc(L * cP * cR)},
        {cv::Scalar(255, 0, 0), xC + std::trunc(L * sY * cP), yC + std::trunc(L * sP)},
    };
    for (const Axis& axis : axes) {
        const auto end = to_pixel(axis.x, axis.y);
        if (end) cv::line(frame, *centre, *end, axis.colour, 2);
    }
    return frame;
}

cv::Mat& HeadPosElement::draw_text(cv::Mat& img, const std::string& text,
                                   const std::vector<double>& uv_top_left) {
    return draw_text(img, text, uv_top_left, TextStyle{});
}

cv::Mat& HeadPosElement::draw_text(cv::Mat& img, const std::string& text,
                                   const std::vector<double>& uv_top_left, const TextStyle& style) {
    // An AssertionError with an empty message is thrown for any corner that does not have exactly
    // two components.
    if (uv_top_left.size() != 2) throw AssertionError(std::string());
    double left = uv_top_left[0];
    double top = uv_top_left[1];
    for (const std::string& line : split_text_lines(text)) {
        int baseline = 0;
        const cv::Size size =
            cv::getTextSize(line, style.fontFace, style.fontScale, style.thickness, &baseline);
        // putText takes the bottom-left origin, so adding the text height puts the top of the line
        // at `top`.
        const auto origin = to_pixel(left, top + size.height);
        if (origin) {
            // The outline is drawn first at three times the thickness, and the fill is drawn over
            // it.
            if (style.outline_color) {
                cv::putText(img, line, *origin, style.fontFace, style.fontScale,
                            *style.outline_color, style.thickness * 3, cv::LINE_AA);
            }
            cv::putText(img, line, *origin, style.fontFace, style.fontScale, style.color,
                        style.thickness, cv::LINE_AA);
        }
        top += size.height * style.line_spacing;
    }
    return img;
}

}  // namespace vantor
