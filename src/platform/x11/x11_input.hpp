#pragma once
// The Linux desktop backend: XTest for pointer, buttons, wheel and keys, XRandR for monitors.
// X11 offers no touch or pen injection: those go to virtual uinput devices spanning the X screen,
// made when touch or the pen is set up.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system_input.hpp"
#include "platform/uinput/event_stream.hpp"

struct _XDisplay;

namespace vantor::platform {

class UinputTouch;
class UinputPen;

class X11Input final : public SystemInput {
  public:
    // Where the touch and pen devices are made; by default /dev/uinput.
    using StreamFactory = std::function<std::unique_ptr<EventStream>()>;

    // Connects to `display_name` (":0"); RuntimeError when the server cannot be reached or
    // lacks the XTEST extension.
    explicit X11Input(const std::string& display_name, StreamFactory streams = {});
    ~X11Input() override;

    bool place_cursor(PixelPoint p) override;
    std::optional<PixelPoint> cursor_position() override;
    bool send_mouse_move(PixelPoint p) override;
    bool mouse_button(MouseButton button, bool down) override;
    bool wheel(int delta) override;
    bool key(VirtualKey key, bool down) override;
    bool scan_key(ScanCode code, bool down) override;
    bool type_text(std::string_view utf8) override;
    // Shortcut and controller records press the key symbol of the virtual key; a unicode record
    // presses a key that types the character, binding a free key code to it from its down to its
    // up when the keyboard map lacks it.
    bool send_key(const KeyRecord& record) override;
    bool click(MouseButton button) override;
    // From the keyboard's "Num Lock" indicator.
    bool num_lock_on() override;
    // A fixed US layout: X11 key symbols do not depend on one.
    std::optional<LayoutKey> layout_key(char32_t c) override;
    std::uint16_t scan_code_of(VirtualKey key) override;
    std::vector<WorkArea> monitor_work_areas() override;
    std::optional<ScreenSize> primary_screen_size() override;
    bool init_touch(int max_contacts, std::uint32_t max_pressure) override;
    bool inject_touch(std::span<const TouchContact> contacts) override;
    void close_touch() override;
    bool init_pen() override;
    bool inject_pen(const PenFrame& frame) override;
    void close_pen() override;
    bool open_url(std::string_view url) override;
    std::string last_error() override;

  private:
    bool fake_key_code(unsigned keycode, bool down);
    bool type_keysym(unsigned long keysym);
    // A key code without symbols, now bound to `keysym` on both levels; 0 when none is free.
    int bind_scratch(unsigned long keysym);
    void unbind_scratch(int keycode);
    bool unicode_key(char16_t unit, bool down);
    bool fail(std::string why);
    ScreenSize screen_size();
    void reap_launchers();

    std::mutex mutex_;  // Xlib connections are not thread-safe
    _XDisplay* display_ = nullptr;
    // Wheel turns are whole notches on X11: the part of a notch not yet sent, per direction.
    int forward_remainder_ = 0;
    int backward_remainder_ = 0;
    std::string last_error_;
    std::vector<int> launchers_;  // xdg-open processes not yet reaped
    struct HeldUnicode {
        char16_t unit;
        int keycode;
        bool scratch;  // bound for this character only, unbound at its key-up
    };
    std::vector<HeldUnicode> unicode_down_;
    StreamFactory streams_;
    std::unique_ptr<UinputTouch> touch_;
    std::unique_ptr<UinputPen> pen_;
};

}  // namespace vantor::platform
