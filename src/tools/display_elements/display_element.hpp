#pragma once
// One overlay of the preview window. The view drives every element in two steps: update()
// takes new state from whoever sent it (by name, through View::update_display_element) and
// draws nothing; update_display() draws the current state into the shown frame, once per
// shown frame. Both run on the frame loop's thread only.

#include <memory>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/value.hpp"

namespace vantor {

class Button;

// The keys of a keyboard layout in drawing order (the values of the sender's layout map).
using ButtonList = std::vector<std::shared_ptr<Button>>;
// Keys by identity: an equal key that is another object is not a member.
using ButtonSet = std::unordered_set<std::shared_ptr<Button>>;

// A named argument of an element's update or constructor.
using DisplayArg = std::variant<Value, ButtonList, ButtonSet>;
// Named arguments, in the sender's order.
using DisplayArgs = std::vector<std::pair<std::string, DisplayArg>>;

// Named colours, blue-green-red, in a fixed order.
using ColourTable = std::vector<std::pair<std::string, cv::Scalar>>;

class DisplayElement {
  public:
    DisplayElement();
    virtual ~DisplayElement() = default;
    DisplayElement(const DisplayElement&) = delete;
    DisplayElement& operator=(const DisplayElement&) = delete;

    // Takes new state. Unknown or missing arguments are a TypeError before anything changes.
    virtual void update(const DisplayArgs& args);
    // Draws the current state into `image` (8-bit BGR) in place.
    virtual void update_display(cv::Mat& image);

    int font() const { return font_; }
    // This element's own copy of the colour table.
    ColourTable& colour_dict() { return colour_dict_; }
    const ColourTable& colour_dict() const { return colour_dict_; }
    // A colour of the table by name; KeyError when the table lacks it.
    cv::Scalar colour(std::string_view name) const;

  protected:
    int font_;
    ColourTable colour_dict_;
};

}  // namespace vantor
