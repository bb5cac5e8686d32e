#pragma once
// "Transcribe mode on" in red near the bottom left while speech transcription is on.

#include <memory>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class TranscribeModeElement : public DisplayElement {
  public:
    static std::shared_ptr<DisplayElement> create(const DisplayArgs& args);

    // "transcribing": true or false, required.
    void update(const DisplayArgs& args) override;
    void update_display(cv::Mat& image) override;

    bool transcribing() const { return transcribing_; }

  private:
    bool transcribing_ = false;
};

}  // namespace vantor
