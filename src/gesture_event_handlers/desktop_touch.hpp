#pragma once
// The touch handler: the cursor follows a camera point through the area of interest (smoothed),
// and the touch operations act where the cursor stands, read back from the system at each call.
// A second contact for the other hand is placed from the camera point that press() receives,
// smoothed on its own. Building it switches off the corner fail-safe of key output.
//
// Settings, read once: "handlers/touch/radius" (contact half-size in pixels, 0 or more) and
// "handlers/touch/smoothing" (window of all four averages, 1 or more). Frame thread only.
//
// When the cursor cannot be read an operation sends no contact but still lifts the contacts
// that are down.

#include <memory>
#include <optional>
#include <utility>

#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/point_smoother.hpp"
#include "gesture_event_handlers/touch.hpp"
#include "platform/system_input.hpp"

namespace vantor {

class DesktopTouch {
  public:
    DesktopTouch(std::shared_ptr<AreaOfInterest> aoi,
                 std::shared_ptr<platform::SystemInput> system);

    // Camera fractions to the smoothed desktop point; places the cursor there.
    void move_cursor(double cam_x, double cam_y);
    // A complete tap of contact 0 at the cursor.
    void singletap();
    // Contact 0 down at the cursor, alone.
    void tap();
    // Contact 0 to the cursor; with `off_hand_coords` (camera fractions), contact 1 to that
    // point. The first two-finger press after a one-finger touch or a release starts the second
    // finger's averages afresh.
    void press(std::optional<std::pair<double, double>> off_hand_coords = std::nullopt);
    // Lifts every contact, then the mouse move at the cursor.
    void release();

    // Lifts the contacts still down (stop, mode change); true when none stays down.
    bool release_all();

  private:
    void one_finger(std::optional<platform::PixelPoint> cursor);

    std::shared_ptr<AreaOfInterest> aoi_;
    std::shared_ptr<platform::SystemInput> mouse_;
    Touch touch_;
    PointSmoother mouse_smoother_;
    PointSmoother off_hand_smoother_;
    bool two_fingers_ = false;  // the last press had a second finger
};

}  // namespace vantor
