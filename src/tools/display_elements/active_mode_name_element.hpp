#pragma once
// The name of the current interaction mode, in black at the top left of the frame.

#include <memory>
#include <optional>
#include <string>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class ActiveModeNameElement : public DisplayElement {
  public:
    static std::shared_ptr<DisplayElement> create(const DisplayArgs& args);

    // "name": text, required; no value keeps the name shown.
    void update(const DisplayArgs& args) override;
    void update_display(cv::Mat& image) override;

    const std::optional<std::string>& active_mode_text() const { return active_mode_text_; }

  private:
    std::optional<std::string> active_mode_text_;
};

}  // namespace vantor
