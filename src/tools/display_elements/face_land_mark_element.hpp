#pragma once
// Face landmark points, given relative to the face box, as small cyan dots.

#include <memory>
#include <optional>
#include <vector>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class FaceLandMarkElement : public DisplayElement {
  public:
    static std::shared_ptr<DisplayElement> create(const DisplayArgs& args);

    // "landmarks" (relative points (x, y); empty by default), "headTl", "headBr" (face-box
    // corners in pixels; no value by default); every update replaces all three.
    void update(const DisplayArgs& args) override;
    void update_display(cv::Mat& image) override;

    // One dot per point; nothing when a corner or a point is not a pair.
    cv::Mat& drawLandMarks(cv::Mat& frame);

  private:
    std::optional<std::vector<double>> head_tl_;
    std::optional<std::vector<double>> head_br_;
    std::vector<std::vector<double>> land_marks_;
};

}  // namespace vantor
