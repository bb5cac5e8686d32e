#pragma once
// Mouse output shared by the desktop and the area-of-interest mouse: smoothed absolute
// placement, relative moves, clicks, presses, releases, wheel scrolling and zooming (the wheel
// with Ctrl held). Frame thread only.
//
// Settings, read once here: "handlers/mouse/smoothing" (window of the x and y smoothing),
// "handlers/zoom/smoothing", "handlers/zoom/speed" (notches per unit of zoom speed) and
// "handlers/scroll/speed" (notches per unit of scroll speed).

#include <memory>
#include <optional>
#include <utility>

#include "gesture_event_handlers/smoother.hpp"
#include "platform/held_inputs.hpp"
#include "platform/system_input.hpp"

namespace vantor {

class BaseMouse {
  public:
    explicit BaseMouse(std::shared_ptr<platform::SystemInput> system);
    virtual ~BaseMouse() = default;
    BaseMouse(const BaseMouse&) = delete;
    BaseMouse& operator=(const BaseMouse&) = delete;

    // Smoothed absolute placement; the coordinates' meaning is the subclass's.
    virtual void move_cursor(double x, double y) = 0;

    // Smoothed absolute placement of a desktop pixel position.
    void move_cursor_pixel(double pixel_x, double pixel_y);
    // The means after feeding x and y to their windows; no value for a non-finite coordinate,
    // which enters neither window.
    std::optional<std::pair<double, double>> smooth_mouse(double x, double y);
    // Moves the cursor by an offset in pixels, unsmoothed; the new position is truncated.
    void move_cursor_relative(double change_x, double change_y);

    void left_click();
    void left_press();
    void left_release();
    void right_click();
    void right_press();
    void right_release();
    void double_click();
    // One wheel input of speed x the scroll multiplier, in notches.
    void scroll(double speed);
    // Ctrl down, the wheel by the smoothed speed x the zoom multiplier, Ctrl up.
    void zoom(double speed);

    // Sends the release of every button and key this output still holds (stop, mode change,
    // error paths); true when nothing stays held.
    bool release_all();

  private:
    void place(double x, double y);
    void turn_wheel(double notches);
    void click(platform::MouseButton button, int count);

    platform::HeldInputs mouse_;
    Smoother mouse_x_smoother_;
    Smoother mouse_y_smoother_;
    Smoother zoom_smoother_;
    double zoom_multiplier_;
    double scroll_multiplier_;
};

}  // namespace vantor
