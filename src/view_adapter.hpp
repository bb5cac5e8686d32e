#pragma once
// Lets the handlers and the mode controller draw through the preview window: their named
// values become the display elements' named arguments.

#include <memory>
#include <string>
#include <utility>

#include "gesture_event_handlers/handler_view.hpp"
#include "tools/view.hpp"

namespace vantor {

class ViewAdapter : public HandlerView {
  public:
    explicit ViewAdapter(std::shared_ptr<View> view);

    std::pair<int, int> get_frame_size() const override;
    void update_display_element(const std::string& name, const ValueDict& args) override;
    void update_display_element(const std::string& name, const DisplayArgs& args) override;

  private:
    std::shared_ptr<View> view_;
};

}  // namespace vantor
