#pragma once
// The desktop's monitors, taken once, and which one is active; turns fractions of the active
// monitor's work area into desktop pixels. Shared by every pointer handler of a registry, so
// change_monitor() moves them all. Frame thread only.

#include <utility>
#include <vector>

#include "platform/system_input.hpp"

namespace vantor {

class MonitorTracker {
  public:
    // Reads the work areas from the system once; IndexError when there is no monitor.
    explicit MonitorTracker(platform::SystemInput& system);
    // The given work areas, in enumeration order (tests, hosts with their own list).
    explicit MonitorTracker(std::vector<platform::WorkArea> monitors);

    // (width, height) of the active work area.
    std::pair<int, int> get_monitor_size() const;
    // Width over height of the active work area.
    double get_screen_ratio() const;
    // The next monitor, after the last one the first.
    void change_monitor();
    // Fractions of the active work area to desktop pixels; not rounded, not clamped.
    std::pair<double, double> convert_xy(double x_screen_percent, double y_screen_percent) const;

    int current_monitor() const { return current_monitor_; }

  private:
    void update_proportions();

    std::vector<platform::WorkArea> monitors_;
    int current_monitor_ = -1;
    int screen_width_ = 0;
    int screen_height_ = 0;
    double screen_ratio_ = 0;
    std::pair<int, int> top_left_;
};

}  // namespace vantor
