/*
 * Draws the in-air keyboard. update copies the key list and the hovered and clicked sets.
 * update_display draws every key on a copy of the frame and blends that copy back with the
 * configured transparency. draw_buttons picks the colours for each key from the two sets.
 * draw_button fills the key rectangle and writes its label inside.
 */
#include "tools/display_elements/in_air_keyboard_element.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/button.hpp"
#include "tools/display_elements/draw_helpers.hpp"
#include "tools/display_elements/element_args.hpp"
#include "tools/settings.hpp"

namespace vantor {

// The transparency is read from settings once, at construction; later changes to the setting do
// not reach this element.
InAirKeyboardElement::InAirKeyboardElement()
    : font_colour_(colour("white")),
      font_colour_on_hover_(colour("black")),
      key_bg_on_hover_(colour("white")),
      key_bg_on_click_(colour("green")),
      alpha_(settings::number("events/keyboard/default_transparency")) {}

std::shared_ptr<DisplayElement> InAirKeyboardElement::create(const DisplayArgs& args) {
    ElementArgs(args, "InAirKeyboardElement", {});
    return std::make_shared<InAirKeyboardElement>();
}

void InAirKeyboardElement::update(const DisplayArgs& args) {
    const ElementArgs in(args, "update",
                         {{"buttons", true}, {"hovered_keys", true}, {"clicked_keys", true}});
    // All three collections are read before any member is assigned, so a failing read leaves the
    // previous keyboard unchanged.
    const ButtonList& buttons = in.buttons("buttons");
    const ButtonSet& hovered = in.button_set("hovered_keys");
    const ButtonSet& clicked = in.button_set("clicked_keys");
    buttons_ = buttons;
    hovered_keys_ = hovered;
    clicked_keys_ = clicked;
}

void InAirKeyboardElement::update_display(cv::Mat& image) {
    // The keys are drawn on a clone and blended back as alpha times the overlay plus 1 - alpha
    // times the frame. With alpha 0.5, a frame pixel of 200 under an overlay pixel of 0 becomes
    // 100.
    cv::Mat overlay = image.clone();
    draw_buttons(overlay);
    cv::addWeighted(overlay, alpha_, image, 1 - alpha_, 0, image);
}

void InAirKeyboardElement::draw_buttons(cv::Mat& overlay) const {
    for (const auto& key : buttons_) {
        const auto [x, y] = key->get_position();
        const auto [w, h] = key->get_size();
        // A key that is hovered and clicked is drawn twice over the same rectangle, so the click
        // colours replace the hover colours. A key that is clicked but not hovered looks like a
        // plain key.
        if (hovered_keys_.count(key) != 0) {
            draw_button(overlay, x, y, w, h, key->font_size, key_bg_on_hover_, key->text,
                        font_colour_on_hover_);
            if (clicked_keys_.count(key) != 0) {
                draw_button(overlay, x, y, w, h, key->font_size, key_bg_on_click_, key->text,
                            font_colour_);
            }
        } else {
            draw_button(overlay, x, y, w, h, key->font_size, key->bg_colour, key->text,
                        font_colour_);
        }
    }
}

void InAirKeyboardElement::draw_button(cv::Mat& overlay, int x, int y, int w, int h,
                                       double text_size, const cv::Scalar& bg_colour,
                                       const std::string& text,
                                       const cv::Scalar& text_colour) const {
    // The far corner and the label origin are computed in double before conversion. The label sits
    // at 10% of the width and 60% of the height, truncated. For x 100, y 100, w 80 and h 50, the
    // label origin is (108, 130).
    const auto end = to_pixel(static_cast<double>(x) + w, static_cast<double>(y) + h);
    const auto label = to_pixel(static_cast<double>(x) + std::trunc(w * 0.1),
                                static_cast<double>(y) + std::trunc(h * 0.6));
    if (!end || !label) return;  // a key beyond any frame
    cv::rectangle(overlay, cv::Point(x, y), *end, bg_colour, cv::FILLED);
    cv::putText(overlay, text, *label, font_, text_size, text_colour, font_weight_);
}

}  // namespace vantor
