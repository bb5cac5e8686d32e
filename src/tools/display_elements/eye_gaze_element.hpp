#pragma once
// Gaze direction: two green arrows with the same vector, one from each eye centre.

#include <memory>
#include <optional>
#include <vector>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class EyeGazeElement : public DisplayElement {
  public:
    static std::shared_ptr<DisplayElement> create(const DisplayArgs& args);

    // "headTl", "headBr" (face-box corners in pixels), "landmarks" (relative points; points 0
    // and 1 bound one eye, 2 and 3 the other) and "gaze" (x and y used); every update replaces
    // all four with the given values or their defaults (no value, empty).
    void update(const DisplayArgs& args) override;
    void update_display(cv::Mat& image) override;

    // The two arrows; nothing when corners, the first four points or two gaze components are
    // missing.
    cv::Mat& drawGaze(cv::Mat& frame);

  private:
    std::optional<std::vector<double>> head_tl_;
    std::optional<std::vector<double>> head_br_;
    std::optional<std::vector<double>> gaze_;
    std::vector<std::vector<double>> landmarks_;
};

}  // namespace vantor
