/*
 * Keeps the last mode name it was sent and draws it on each shown frame.
 */
#include "tools/display_elements/active_mode_name_element.hpp"

#include <opencv2/imgproc.hpp>

#include "tools/display_elements/element_args.hpp"

namespace vantor {

std::shared_ptr<DisplayElement> ActiveModeNameElement::create(const DisplayArgs& args) {
    // Accepts no arguments, so any named argument is a TypeError; the checker is built only to run
    // that test.
    ElementArgs(args, "ActiveModeNameElement", {});
    return std::make_shared<ActiveModeNameElement>();
}

void ActiveModeNameElement::update(const DisplayArgs& args) {
    const ElementArgs in(args, "update", {{"name", true}});
    auto name = in.optional_text("name");
    if (name) active_mode_text_ = std::move(name);
}

void ActiveModeNameElement::update_display(cv::Mat& image) {
    // Nothing is drawn until a first name arrives.
    if (!active_mode_text_) return;
    cv::putText(image, *active_mode_text_, cv::Point(10, 30), cv::FONT_HERSHEY_SIMPLEX, 0.7,
                cv::Scalar(0, 0, 0), 1, cv::LINE_AA);
}

}  // namespace vantor
