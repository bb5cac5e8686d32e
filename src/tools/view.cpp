/*
 * Shows each camera frame in a preview window, with overlays drawn by display elements that are
 * made from a fixed table of names and factories. update_display_element finds the table entry,
 * makes the element on its first use with that entry's construction arguments, and keeps it in
 * order of creation. update_display then draws every made element into the frame in that order and
 * shows the result. The hidden and closed-by-user flags are atomics that other threads read or
 * set; window_open_ records whether a window was made since the last close.
 */
#include "tools/view.hpp"

#include <iostream>
#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>

#include "core/errors.hpp"
#include "tools/display_elements/active_mode_name_element.hpp"
#include "tools/display_elements/area_of_interest_element.hpp"
#include "tools/display_elements/exercise_display_element.hpp"
#include "tools/display_elements/extremity_circles_element.hpp"
#include "tools/display_elements/eye_gaze_element.hpp"
#include "tools/display_elements/face_box_element.hpp"
#include "tools/display_elements/face_land_mark_element.hpp"
#include "tools/display_elements/head_pos_element.hpp"
#include "tools/display_elements/in_air_keyboard_element.hpp"
#include "tools/display_elements/nose_box_element.hpp"
#include "tools/display_elements/transcribe_mode_element.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {
constexpr int kEsc = 27;

// Qt's highgui answers 0 for a window that is gone, and throws when no window was ever made.
bool window_visible(const std::string& name) {
    try {
        return cv::getWindowProperty(name, cv::WND_PROP_VISIBLE) >= 1;
    } catch (const cv::Exception&) {
        // A throw here counts as not visible, so update_display treats it like a closed window.
        return false;
    }
}
}  // namespace

View::View(bool head_screen_top, bool hidden, KeepOnTop keep_on_top)
    : height_(settings::integer("general/camera/camera_h")),
      width_(settings::integer("general/camera/camera_w")),
      head_screen_top_(head_screen_top),
      keep_on_top_(std::move(keep_on_top)),
      window_name_(settings::text("general/view/window_name")),
      hidden_(hidden) {
    // Only the area of interest and nose box elements get the frame size at construction; every
    // other entry is made with no arguments.
    const DisplayArgs frame_size{{"height", Value(height_)}, {"width", Value(width_)}};
    display_element_classes_ = {
        {"area_of_interest_element", AreaOfInterestElement::create, frame_size},
        {"extremity_circles_element", ExtremityCirclesElement::create, {}},
        {"exercise_display_element", ExerciseDisplayElement::create, {}},
        {"facebox_display_element", FaceBoxElement::create, {}},
        {"head_pos_display_element", HeadPosElement::create, {}},
        {"face_landmark_display_element", FaceLandMarkElement::create, {}},
        {"eye_gaze_display_element", EyeGazeElement::create, {}},
        {"nose_box_display_element", NoseBoxElement::create, frame_size},
        {"in_air_keyboard_element", InAirKeyboardElement::create, {}},
        {"active_mode_name", ActiveModeNameElement::create, {}},
        {"transcribe_element", TranscribeModeElement::create, {}},
    };
}

void View::update_display_element(const std::string& name, const DisplayArgs& update_args) {
    const Entry* entry = nullptr;
    for (const Entry& e : display_element_classes_) {
        // The scan does not stop at a match, so if a name were listed twice the last entry would
        // be used.
        if (e.name == name) entry = &e;
    }
    if (entry == nullptr) {
        throw RuntimeError(
            std::vector<std::string>{"Attempt to get an undefined display element :", name});
    }
    std::shared_ptr<DisplayElement> element = this->element(name);
    // Creation happens only once per name; later calls just pass new arguments to the same
    // element.
    if (!element) {
        element = entry->type(entry->args);
        display_element_dict_.emplace_back(name, element);
    }
    element->update(update_args);
}

void View::update_display(cv::Mat& frame) {
    // While hidden nothing is drawn and no keys are polled, so closed_by_user_ cannot become true.
    if (hidden_.load()) {
        if (window_open_) close();
        return;
    }
    // The elements draw straight into the caller's frame, so the caller's image keeps the
    // overlays.
    for (auto& [name, element] : display_element_dict_) element->update_display(frame);
    // After close() the next shown frame makes the window again and sizes it to that frame, for
    // example 640 by 480.
    if (!window_open_) {
        // A plain window: no toolkit toolbar or status bar, resizable with the frame's aspect.
        cv::namedWindow(window_name_,
                        cv::WINDOW_NORMAL | cv::WINDOW_KEEPRATIO | cv::WINDOW_GUI_NORMAL);
        cv::resizeWindow(window_name_, frame.cols, frame.rows);
    }
    cv::imshow(window_name_, frame.clone());
    window_open_ = true;
    // waitKey also runs highgui's event handling, which the window needs in order to repaint and
    // to report its state.
    const int key = cv::waitKey(1);
    if (key == kEsc || !window_visible(window_name_)) {
        // Nothing in this class sets the flag back to false, and show() does not clear it.
        closed_by_user_.store(true);
        close();
    } else if (head_screen_top_ && keep_on_top_) {
        // The bool result is ignored, and the call repeats on every shown frame.
        keep_on_top_(window_name_);
    }
}

void View::close() {
    window_open_ = false;
    try {
        // This closes every highgui window in the process, not only the preview.
        cv::destroyAllWindows();
    } catch (const cv::Exception&) {
        // No window system was ever started: there is nothing to destroy.
    }
    std::cout << "close: window destroyed" << std::endl;
}

std::shared_ptr<DisplayElement> View::element(const std::string& name) const {
    for (const auto& [key, element] : display_element_dict_) {
        if (key == name) return element;
    }
    return nullptr;
}

std::vector<std::string> View::element_names() const {
    std::vector<std::string> names;
    for (const auto& entry : display_element_dict_) names.push_back(entry.first);
    return names;
}

std::vector<std::string> View::registry_names() const {
    std::vector<std::string> names;
    for (const Entry& e : display_element_classes_) names.push_back(e.name);
    return names;
}

}  // namespace vantor
