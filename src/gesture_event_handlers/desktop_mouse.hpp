#pragma once
// The mouse placed by fractions of the active monitor's work area (gaze-driven pointers).

#include <memory>

#include "gesture_event_handlers/base_mouse.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"

namespace vantor {

class DesktopMouse final : public BaseMouse {
  public:
    DesktopMouse(std::shared_ptr<MonitorTracker> monitor_tracker,
                 std::shared_ptr<platform::SystemInput> system);

    // Fractions of the active work area, converted to pixels, then smoothed and placed.
    void move_cursor(double screen_precent_x, double screen_precent_y) override;

  private:
    std::shared_ptr<MonitorTracker> monitor_tracker_;
};

}  // namespace vantor
