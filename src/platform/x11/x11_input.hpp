#pragma once
// The Linux desktop backend: XTest for pointer, buttons, wheel and keys, XRandR for monitors.
// Touch and pen are not offered by X11 and are reported as refused.

#include <mutex>
#include <string>
#include <vector>

#include "platform/system_input.hpp"

struct _XDisplay;

namespace vantor::platform {

class X11Input final : public SystemInput {
  public:
    // Connects to `display_name` (":0"); RuntimeError when the server cannot be reached or
    // lacks the XTEST extension.
    explicit X11Input(const std::string& display_name);
    ~X11Input() override;

    bool place_cursor(PixelPoint p) override;
    std::optional<PixelPoint> cursor_position() override;
    bool send_mouse_move(PixelPoint p) override;
    bool mouse_button(MouseButton button, bool down) override;
    bool wheel(int delta) override;
    bool key(VirtualKey key, bool down) override;
    bool scan_key(ScanCode code, bool down) override;
    bool type_text(std::string_view utf8) override;
    std::vector<WorkArea> monitor_work_areas() override;
    std::optional<ScreenSize> primary_screen_size() override;
    bool init_touch(int max_contacts) override;
    bool inject_touch(std::span<const TouchContact> contacts) override;
    bool init_pen() override;
    bool inject_pen(const PenFrame& frame) override;
    bool open_url(std::string_view url) override;
    std::string last_error() override;

  private:
    bool fake_key_code(unsigned keycode, bool down);
    bool type_keysym(unsigned long keysym);
    bool fail(std::string why);
    void reap_launchers();

    std::mutex mutex_;  // Xlib connections are not thread-safe
    _XDisplay* display_ = nullptr;
    // Wheel turns are whole notches on X11: the part of a notch not yet sent, per direction.
    int forward_remainder_ = 0;
    int backward_remainder_ = 0;
    std::string last_error_;
    std::vector<int> launchers_;  // xdg-open processes not yet reaped
};

}  // namespace vantor::platform
