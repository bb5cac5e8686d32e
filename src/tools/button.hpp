#pragma once
// One key of the in-air keyboard, as built from the keyboard layout. A plain record compared
// by identity: sets and maps of keys hold shared pointers to it.

#include <nlohmann/json.hpp>
#include <opencv2/core/types.hpp>
#include <string>
#include <utility>

namespace vantor {

class Button {
  public:
    Button(std::string text, int x, int y, int width, int height, double font_size,
           cv::Scalar bg_colour, nlohmann::ordered_json action);

    // Top-left corner (x, y) in pixels of the camera frame.
    std::pair<int, int> get_position() const { return {x, y}; }
    // (width, height) in pixels.
    std::pair<int, int> get_size() const { return {width, height}; }

    std::string text;
    int x;
    int y;
    int width;
    int height;
    double font_size;               // OpenCV font scale of the label
    cv::Scalar bg_colour;           // blue, green, red; 0 to 255
    nlohmann::ordered_json action;  // the key's special action; null for none
};

}  // namespace vantor
