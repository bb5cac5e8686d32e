#pragma once
// The nose box: a blue rectangle around a configured centre, and the tracked nose point as a
// red dot joined to the box centre by a green line.

#include <memory>
#include <optional>
#include <utility>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class NoseBoxElement : public DisplayElement {
  public:
    NoseBoxElement(int height, int width);
    static std::shared_ptr<DisplayElement> create(const DisplayArgs& args);

    // "nose_box_size" (fraction), "nose_point" (fraction point) and "nose_box_centre"
    // (fraction point), all required and each may be no value. No nose point keeps the last
    // one; no centre hides the box. A centre needs a size.
    void update(const DisplayArgs& args) override;
    void update_display(cv::Mat& image) override;

    std::optional<cv::Point> nose_point() const { return nose_point_; }
    std::optional<double> nose_box_size() const { return nose_box_size_; }
    std::optional<std::pair<double, double>> nose_box_centre() const { return nose_box_centre_; }
    // The box corners for the stored centre and size (no value while no centre is stored).
    std::optional<cv::Point> nose_box_start() const { return nose_box_start_; }
    std::optional<cv::Point> nose_box_end() const { return nose_box_end_; }

  private:
    int height_;
    int width_;
    std::optional<cv::Point> nose_point_;
    std::optional<double> nose_box_size_;
    std::optional<std::pair<double, double>> nose_box_centre_;
    // Derived from the centre and size when they are stored, so a box that cannot become
    // pixels is refused by the update rather than failing every frame.
    std::optional<cv::Point> nose_box_start_;
    std::optional<cv::Point> nose_box_end_;
    std::optional<cv::Point> centre_pixel_;
};

}  // namespace vantor
