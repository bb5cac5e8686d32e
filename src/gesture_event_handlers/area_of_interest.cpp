/*
 * Keeps a rectangle centred in the camera image, sized by a spacing level from the settings and
 * drawn in the preview, and maps camera fractions inside it to screen fractions for the monitor
 * tracker. The constructor needs a positive frame size before any level is applied, because the
 * width spacing divides by the camera's aspect ratio.
 */
#include "gesture_event_handlers/area_of_interest.hpp"

#include <string>

#include "core/errors.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {
constexpr const char* kElement = "area_of_interest_element";
}

AreaOfInterest::AreaOfInterest(std::shared_ptr<HandlerView> view,
                               std::shared_ptr<MonitorTracker> monitor_tracker,
                               std::int64_t current_spacing)
    : monitor_tracker_(std::move(monitor_tracker)), view_(std::move(view)) {
    if (!view_) throw ValueError("The area of interest needs the preview window to draw on");
    // get_frame_size yields height first, then width.
    std::tie(cam_height_, cam_width_) = view_->get_frame_size();
    if (cam_height_ <= 0 || cam_width_ <= 0) {
        throw ValueError(std::vector<std::string>{"The camera frame size must be positive, got ",
                                                  std::to_string(cam_width_), " x ",
                                                  std::to_string(cam_height_)});
    }
    cam_ratio_ = static_cast<double>(cam_width_) / static_cast<double>(cam_height_);
    spacing_levels_ = settings::positive_numbers("handlers/aoi/spacing_levels");
    update_spacing_level(current_spacing);
}

void AreaOfInterest::update_spacing_level(std::optional<std::int64_t> level) {
    if (!level) {
        // An empty value dict hides the rectangle; shown_ false makes the next convert_xy draw it
        // again.
        view_->update_display_element(kElement, ValueDict{});
        shown_ = false;
        return;
    }
    const auto n = static_cast<std::int64_t>(spacing_levels_.size());
    // The level must index spacing_levels_: with three levels, 0 to 2 are accepted and 3 throws.
    if (*level >= n || *level < 0) {
        throw RuntimeError(std::vector<std::string>{
            "Attempt to set AOI to an invalid spacing level: ", std::to_string(*level),
            ". Available levels are 0 - ", std::to_string(n - 1)});
    }
    current_height_spacing_ = spacing_levels_[static_cast<std::size_t>(*level)];
    // The width spacing is scaled by screen ratio over camera ratio. Height spacing 0.5, a 16:9
    // screen (1.778) and a 640 x 480 camera (1.333) give 0.667.
    current_width_spacing_ =
        current_height_spacing_ * monitor_tracker_->get_screen_ratio() / cam_ratio_;
    draw();
}

std::pair<double, double> AreaOfInterest::convert_xy(double x_cam_percent, double y_cam_percent) {
    // A mode that hid the rectangle on its way out must not leave the next pointer mode
    // mapping through an area the user cannot see.
    if (!shown_) draw();
    // The camera centre maps to the screen centre. With height spacing 0.5, y 0.75 gives 0.25 /
    // 0.5 + 0.5 = 1.0, the far edge; points outside the rectangle fall outside [0, 1].
    const double y_screen_percent = (y_cam_percent - 0.5) / current_height_spacing_ + 0.5;
    const double x_screen_percent = (x_cam_percent - 0.5) / current_width_spacing_ + 0.5;
    return monitor_tracker_->convert_xy(x_screen_percent, y_screen_percent);
}

void AreaOfInterest::draw() {
    view_->update_display_element(kElement, ValueDict{{"width_spacing", current_width_spacing_},
                                                      {"height_spacing", current_height_spacing_}});
    shown_ = true;
}

}  // namespace vantor
