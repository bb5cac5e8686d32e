#pragma once
// The in-air keyboard: every key of the current layout as a filled rectangle with its label,
// blended translucently over the frame; hovered keys white, hovered and pressed keys green.

#include <memory>
#include <string>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class InAirKeyboardElement : public DisplayElement {
  public:
    // Reads "events/keyboard/default_transparency" once.
    InAirKeyboardElement();
    static std::shared_ptr<DisplayElement> create(const DisplayArgs& args);

    // "buttons" (keys in layout order), "hovered_keys" and "clicked_keys" (sets of keys), all
    // required; three empty collections clear the keyboard.
    void update(const DisplayArgs& args) override;
    void update_display(cv::Mat& image) override;

    void draw_buttons(cv::Mat& overlay) const;
    void draw_button(cv::Mat& overlay, int x, int y, int w, int h, double text_size,
                     const cv::Scalar& bg_colour, const std::string& text,
                     const cv::Scalar& text_colour) const;

    double alpha() const { return alpha_; }

  private:
    ButtonList buttons_;
    ButtonSet hovered_keys_;
    ButtonSet clicked_keys_;
    int font_weight_ = 2;
    cv::Scalar font_colour_;
    cv::Scalar font_colour_on_hover_;
    cv::Scalar key_bg_on_hover_;
    cv::Scalar key_bg_on_click_;
    double alpha_;
};

}  // namespace vantor
