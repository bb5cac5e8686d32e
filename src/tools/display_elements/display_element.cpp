/*
 * Gives every element the same starting colour table and font; the base update and draw steps
 * throw, so each element must override both.
 */
#include "tools/display_elements/display_element.hpp"

#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"

namespace vantor {

// Values are blue, green, red, the order OpenCV draws in.
DisplayElement::DisplayElement()
    : font_(cv::FONT_HERSHEY_SIMPLEX), colour_dict_{{"red", cv::Scalar(0, 0, 255)},
                                                    {"blue", cv::Scalar(255, 0, 0)},
                                                    {"green", cv::Scalar(0, 255, 0)},
                                                    {"orange", cv::Scalar(0, 165, 255)},
                                                    {"black", cv::Scalar(0, 0, 0)},
                                                    {"white", cv::Scalar(255, 255, 255)}} {}

void DisplayElement::update(const DisplayArgs&) { throw NotImplementedError(); }

void DisplayElement::update_display(cv::Mat&) { throw NotImplementedError(); }

cv::Scalar DisplayElement::colour(std::string_view name) const {
    // Linear search of the element's own table; if a name is repeated, the first entry wins.
    for (const auto& [key, value] : colour_dict_) {
        if (key == name) return value;
    }
    throw KeyError(std::vector<std::string>{"Unknown colour: ", std::string(name)});
}

}  // namespace vantor
