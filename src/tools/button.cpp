/*
 * Holds one keyboard key; the constructor only moves the label and action into the fields and
 * copies the rest.
 */
#include "tools/button.hpp"

namespace vantor {

Button::Button(std::string text_, int x_, int y_, int width_, int height_, double font_size_,
               cv::Scalar bg_colour_, nlohmann::ordered_json action_)
    : text(std::move(text_)),
      x(x_),
      y(y_),
      width(width_),
      height(height_),
      font_size(font_size_),
      bg_colour(bg_colour_),
      action(std::move(action_)) {}

}  // namespace vantor
