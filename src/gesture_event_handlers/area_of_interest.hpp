#pragma once
// The area of interest: a rectangle centred in the camera image, shaped like the active
// monitor, that stands for the monitor's whole work area. Camera points map through it onto
// the monitor (points outside it land beyond the work area's edges; nothing is clamped). Its
// size is a spacing level, an index into "handlers/aoi/spacing_levels" (heights as fractions of
// the frame height); it is drawn on the preview as "area_of_interest_element". Frame thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gesture_event_handlers/handler_view.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"

namespace vantor {

class AreaOfInterest {
  public:
    // Reads the frame size from the view and the spacing levels from the settings, then sets
    // `current_spacing`, which draws the rectangle.
    AreaOfInterest(std::shared_ptr<HandlerView> view,
                   std::shared_ptr<MonitorTracker> monitor_tracker,
                   std::int64_t current_spacing = 0);

    // Sets the level and draws its rectangle; no value hides the rectangle and keeps the mapping.
    // RuntimeError for a level outside the list, with nothing changed.
    void update_spacing_level(std::optional<std::int64_t> level);
    // Camera fractions to desktop pixels of the active monitor; not rounded, not clamped. The
    // first conversion after the rectangle was hidden draws it again with the current spacings.
    std::pair<double, double> convert_xy(double x_cam_percent, double y_cam_percent);

    double current_height_spacing() const { return current_height_spacing_; }
    double current_width_spacing() const { return current_width_spacing_; }

  private:
    void draw();

    int cam_height_;
    int cam_width_;
    double cam_ratio_;
    std::shared_ptr<MonitorTracker> monitor_tracker_;
    std::shared_ptr<HandlerView> view_;
    std::vector<double> spacing_levels_;
    double current_height_spacing_ = 0;
    double current_width_spacing_ = 0;
    bool shown_ = false;  // the rectangle is on the preview
};

}  // namespace vantor
