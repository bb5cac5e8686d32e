#include "gesture_event_handlers/base_mouse.hpp"

#include <cmath>
#include <iostream>

#include "core/numeric.hpp"
#include "tools/settings.hpp"

namespace vantor {

using platform::MouseButton;

BaseMouse::BaseMouse(std::shared_ptr<platform::SystemInput> system)
    : mouse_(std::move(system)),
      mouse_x_smoother_(settings::window_length("handlers/mouse/smoothing")),
      mouse_y_smoother_(settings::window_length("handlers/mouse/smoothing")),
      zoom_smoother_(settings::window_length("handlers/zoom/smoothing")),
      zoom_multiplier_(settings::number("handlers/zoom/speed")),
      scroll_multiplier_(settings::number("handlers/scroll/speed")) {}

void BaseMouse::place(double x, double y) {
    const auto px = trunc_to_int(x);
    const auto py = trunc_to_int(y);
    // A position no pixel can hold is skipped; the system keeps the cursor on the desktop for
    // any other, so nothing is clamped here. The system's answer is not needed.
    if (!px || !py) return;
    mouse_.input().place_cursor({*px, *py});
}

std::optional<std::pair<double, double>> BaseMouse::smooth_mouse(double x, double y) {
    // Both or neither: the two windows always hold the same number of values.
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const auto sx = mouse_x_smoother_.smooth(x);
    const auto sy = mouse_y_smoother_.smooth(y);
    return std::pair{*sx, *sy};
}

void BaseMouse::move_cursor_pixel(double pixel_x, double pixel_y) {
    if (const auto p = smooth_mouse(pixel_x, pixel_y)) place(p->first, p->second);
}

void BaseMouse::move_cursor_relative(double change_x, double change_y) {
    const auto now = mouse_.input().cursor_position();
    if (!now) return;
    place(now->x + change_x, now->y + change_y);
}

void BaseMouse::click(MouseButton button, int count) {
    for (int i = 0; i < count; ++i) {
        mouse_.press(button);
        mouse_.release(button);
    }
}

void BaseMouse::left_click() { click(MouseButton::left, 1); }
void BaseMouse::left_press() { mouse_.press(MouseButton::left); }
void BaseMouse::left_release() { mouse_.release(MouseButton::left); }
void BaseMouse::right_click() { click(MouseButton::right, 1); }
void BaseMouse::right_press() { mouse_.press(MouseButton::right); }
void BaseMouse::right_release() { mouse_.release(MouseButton::right); }
void BaseMouse::double_click() { click(MouseButton::left, 2); }

void BaseMouse::turn_wheel(double notches) {
    // Only an exact 0 sends nothing; a tiny amount still sends a wheel input of 0.
    if (notches == 0.0) return;
    const auto delta = trunc_to_int(notches * 120);
    if (!delta) return;
    if (!mouse_.input().wheel(*delta)) {
        std::cout << "Input refused: mouse wheel " << *delta << " (" << mouse_.input().last_error()
                  << ")" << std::endl;
    }
}

void BaseMouse::scroll(double speed) { turn_wheel(speed * scroll_multiplier_); }

void BaseMouse::zoom(double speed) {
    mouse_.key_down(platform::vk::control);
    try {
        if (const auto amount = zoom_smoother_.smooth(speed * zoom_multiplier_)) {
            turn_wheel(*amount);
        }
    } catch (...) {
        mouse_.key_up(platform::vk::control);
        throw;
    }
    mouse_.key_up(platform::vk::control);
}

bool BaseMouse::release_all() { return mouse_.release_all(); }

}  // namespace vantor
