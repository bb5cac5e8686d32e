/*
 * Holds the work areas read once and an index into them. change_monitor advances the index
 * cyclically and recomputes origin, width, height and ratio, which the getters and convert_xy then
 * read. The constructor calls change_monitor once, so the starting index -1 becomes 0, the first
 * monitor.
 */
#include "gesture_event_handlers/monitor_tracker.hpp"

#include "core/errors.hpp"

namespace vantor {

MonitorTracker::MonitorTracker(platform::SystemInput& system)
    : MonitorTracker(system.monitor_work_areas()) {}

MonitorTracker::MonitorTracker(std::vector<platform::WorkArea> monitors)
    : monitors_(std::move(monitors)) {
    if (monitors_.empty()) {
        throw IndexError("No display monitor found: the pointer needs at least one monitor");
    }
    change_monitor();
}

std::pair<int, int> MonitorTracker::get_monitor_size() const {
    return {screen_width_, screen_height_};
}

double MonitorTracker::get_screen_ratio() const { return screen_ratio_; }

void MonitorTracker::change_monitor() {
    // This wraps around: with 3 monitors, index 2 goes to 0.
    if (current_monitor_ == static_cast<int>(monitors_.size()) - 1) {
        current_monitor_ = 0;
    } else {
        ++current_monitor_;
    }
    const auto& area = monitors_[static_cast<std::size_t>(current_monitor_)];
    top_left_ = {area.left, area.top};
    update_proportions();
}

void MonitorTracker::update_proportions() {
    const auto& area = monitors_[static_cast<std::size_t>(current_monitor_)];
    screen_width_ = area.right - area.left;
    screen_height_ = area.bottom - area.top;
    // For example, a 1920 by 1080 work area gives 1920 / 1080 ≈ 1.778.
    screen_ratio_ = static_cast<double>(screen_width_) / static_cast<double>(screen_height_);
}

std::pair<double, double> MonitorTracker::convert_xy(double x_screen_percent,
                                                     double y_screen_percent) const {
    // For example, with left 1920 and width 1920, x 0.5 gives 1920 + 960 = 2880. Fractions outside
    // 0..1 land beyond the monitor.
    return {top_left_.first + x_screen_percent * screen_width_,
            top_left_.second + y_screen_percent * screen_height_};
}

}  // namespace vantor
