/*
 * Forwards drawing requests from HandlerView users to a View shared with its owner. The
 * constructor refuses a null view, so the later calls can use it without checks.
 */
#include "view_adapter.hpp"

#include "core/errors.hpp"

namespace vantor {

ViewAdapter::ViewAdapter(std::shared_ptr<View> view) : view_(std::move(view)) {
    if (!view_) throw ValueError("ViewAdapter needs a view");
}

std::pair<int, int> ViewAdapter::get_frame_size() const { return view_->get_frame_size(); }

void ViewAdapter::update_display_element(const std::string& name, const ValueDict& args) {
    DisplayArgs display_args;
    display_args.reserve(args.size());
    // Each named value is wrapped as a DisplayArg in the dict's iteration order.
    for (const auto& [key, value] : args) display_args.emplace_back(key, DisplayArg(value));
    view_->update_display_element(name, display_args);
}

void ViewAdapter::update_display_element(const std::string& name, const DisplayArgs& args) {
    view_->update_display_element(name, args);
}

}  // namespace vantor
