/*
 * Keeps a transcribing flag set through update and, on each frame, draws a red notice only while
 * that flag is true.
 */
#include "tools/display_elements/transcribe_mode_element.hpp"

#include <opencv2/imgproc.hpp>

#include "tools/display_elements/element_args.hpp"

namespace vantor {

std::shared_ptr<DisplayElement> TranscribeModeElement::create(const DisplayArgs& args) {
    ElementArgs(args, "TranscribeModeElement", {});
    return std::make_shared<TranscribeModeElement>();
}

void TranscribeModeElement::update(const DisplayArgs& args) {
    const ElementArgs in(args, "update", {{"transcribing", true}});
    transcribing_ = in.boolean("transcribing");
}

void TranscribeModeElement::update_display(cv::Mat& image) {
    // While off, the frame is left untouched.
    if (!transcribing_) return;
    // A fixed origin, whatever the frame height.
    cv::putText(image, "Transcribe mode on", cv::Point(10, 440), font_, 0.7, colour("red"), 1,
                cv::LINE_AA);
}

}  // namespace vantor
