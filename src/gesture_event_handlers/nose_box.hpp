#pragma once
// The nose box: a rectangle in the camera image around a movable centre, against which the nose
// direction is measured. This handler shows it (with the current nose point) as
// "nose_box_display_element", hides it, and moves its centre by writing
// "events/nose_tracking/nose_box_centre_X" and "..._Y" into the in-memory settings, so every
// reader follows from its next read; nothing is saved. The half-size
// "events/nose_tracking/nose_box_percentage_size" is read once. Frame thread only.

#include <memory>
#include <optional>
#include <utility>

#include "gesture_event_handlers/handler_view.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"

namespace vantor {

class NoseBox {
  public:
    using Point = std::pair<double, double>;  // fractions of the camera frame

    // Reads the three settings and shows the box without a nose point. ValueError when there is
    // no view or a setting is not a finite number; KeyError when one is missing.
    NoseBox(std::shared_ptr<HandlerView> view, std::shared_ptr<MonitorTracker> monitor_tracker);

    // Shows the box at the current centre, with the nose point when given.
    void update_nose_box(std::optional<Point> nose_point = std::nullopt);
    // Hides the box and the nose mark.
    void remove_nose_box();
    // The new centre, in the settings and here; it is drawn by the next update_nose_box.
    // ValueError, with nothing changed, for a coordinate that is not finite.
    void update_nose_box_centre(Point nose_box_centre);

    double nose_box_centre_X() const { return nose_box_centre_X_; }
    double nose_box_centre_Y() const { return nose_box_centre_Y_; }

  private:
    void read_centre();

    std::shared_ptr<HandlerView> view_;
    std::shared_ptr<MonitorTracker> monitor_tracker_;  // kept for the registry's sharing only
    double nose_box_size_;
    double nose_box_centre_X_ = 0;
    double nose_box_centre_Y_ = 0;
};

}  // namespace vantor
