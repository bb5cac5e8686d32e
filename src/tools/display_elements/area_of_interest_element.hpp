#pragma once
// The area of interest: a blue rectangle centred in the frame, spanning given fractions of its
// width and height.

#include <memory>
#include <optional>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class AreaOfInterestElement : public DisplayElement {
  public:
    // Frame size in pixels.
    AreaOfInterestElement(int height, int width);
    // From the named arguments "height" and "width", both required.
    static std::shared_ptr<DisplayElement> create(const DisplayArgs& args);

    // "width_spacing" and "height_spacing": fractions of the frame, both or neither; neither
    // removes the rectangle.
    void update(const DisplayArgs& args) override;
    void update_display(cv::Mat& image) override;

    std::optional<cv::Point> aoi_start() const { return aoi_start_; }
    std::optional<cv::Point> aoi_end() const { return aoi_end_; }

  private:
    std::optional<cv::Point> aoi_start_;
    std::optional<cv::Point> aoi_end_;
    int height_;
    int width_;
};

}  // namespace vantor
