#pragma once
// Hit targets of the extremity triggers: a filled circle per target, green while triggered and
// red otherwise, with its trigger count in the centre.

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class ExtremityCirclesElement : public DisplayElement {
  public:
    struct Circle {
        cv::Point centre;
        bool activated;
        std::int64_t repeats;
    };

    static std::shared_ptr<DisplayElement> create(const DisplayArgs& args);

    // "extremity_circles_dict": a dict of trigger name to [[x, y], activated, repeats],
    // required; centres in pixels.
    void update(const DisplayArgs& args) override;
    void update_display(cv::Mat& image) override;

    const std::vector<Circle>& circles() const { return circles_; }

    static constexpr int kRadius = 30;

  private:
    std::vector<Circle> circles_;
};

}  // namespace vantor
