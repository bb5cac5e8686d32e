#pragma once
// The pen handler: the cursor follows a camera point through the area of interest (smoothed by
// "handlers/mouse/smoothing", read once), and the pen operations act where the cursor stands,
// read back from the system at each call, with the held pressure and eraser flag. Building it
// switches off the corner fail-safe of key output. Frame thread only.
//
// When the cursor cannot be read an operation sends no contact but still lifts a pen that is
// down.

#include <cstdint>
#include <memory>

#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/pen_input.hpp"
#include "gesture_event_handlers/point_smoother.hpp"
#include "platform/system_input.hpp"

namespace vantor {

class DesktopPenInput {
  public:
    DesktopPenInput(std::shared_ptr<AreaOfInterest> aoi,
                    std::shared_ptr<platform::SystemInput> system, std::int64_t pressure = 500,
                    bool erase = false);

    // Camera fractions to the smoothed desktop point; places the cursor there.
    void move_cursor(double cam_x, double cam_y);
    // A complete tap at the cursor (a stroke still down is lifted first).
    void tap();
    // Starts a stroke at the cursor.
    void press();
    // Lifts the pen, then the mouse move at the cursor.
    void release();
    // Continues the stroke at the cursor.
    void update_pen();
    // Kept as given; the system's range (0 to 1024) is applied when it is sent.
    void update_pressure(std::int64_t pressure) { pressure_ = pressure; }
    void eraser_activate() { erase_ = true; }
    void eraser_deactivate() { erase_ = false; }

    // Lifts the pen if it is down (stop, mode change); true when it is up.
    bool release_all();

    std::int64_t pressure() const { return pressure_; }
    bool erase() const { return erase_; }

  private:
    std::shared_ptr<platform::SystemInput> cursor_;
    Pen pen_;
    std::int64_t pressure_;
    bool erase_;
    PointSmoother smoother_;
    std::shared_ptr<AreaOfInterest> aoi_;
};

}  // namespace vantor
