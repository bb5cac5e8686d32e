#pragma once
// The face box as a green rectangle.

#include <memory>
#include <optional>
#include <vector>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class FaceBoxElement : public DisplayElement {
  public:
    static std::shared_ptr<DisplayElement> create(const DisplayArgs& args);

    // "tl" and "br": the box corners in pixels, each no value by default; every update
    // replaces both.
    void update(const DisplayArgs& args) override;
    void update_display(cv::Mat& image) override;

    // Draws the box; nothing when a corner lacks two finite components.
    cv::Mat& drawBox(cv::Mat& image);

  private:
    std::optional<std::vector<double>> start_pos_;
    std::optional<std::vector<double>> end_pos_;
};

}  // namespace vantor
