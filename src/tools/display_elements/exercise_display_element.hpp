#pragma once
// Exercise counters: one blue line per exercise, "name: repeats", down the top-left corner.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class ExerciseDisplayElement : public DisplayElement {
  public:
    static std::shared_ptr<DisplayElement> create(const DisplayArgs& args);

    // "exericses_repeats_dict": a dict of exercise name to integer repeats, required.
    void update(const DisplayArgs& args) override;
    void update_display(cv::Mat& image) override;

    const std::vector<std::pair<std::string, std::int64_t>>& exercise_repeats() const {
        return exercise_repeats_;
    }

  private:
    std::vector<std::pair<std::string, std::int64_t>> exercise_repeats_;
};

}  // namespace vantor
