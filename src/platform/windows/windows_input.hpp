#pragma once
// The Windows backend: SendInput for buttons, wheel, keys and the cursor nudge (over the whole
// virtual desktop), SetCursorPos/GetCursorPos for placement, touch injection, a synthetic pen
// device, EnumDisplayMonitors/GetMonitorInfo work areas and the default browser. The process is
// made DPI-aware when the backend is built, so every position is in physical pixels.

#include <memory>
#include <string>

#include "platform/system_input.hpp"

namespace vantor::platform {

class WindowsInput final : public SystemInput {
  public:
    WindowsInput();
    ~WindowsInput() override;

    bool place_cursor(PixelPoint p) override;
    std::optional<PixelPoint> cursor_position() override;
    bool send_mouse_move(PixelPoint p) override;
    bool mouse_button(MouseButton button, bool down) override;
    bool wheel(int delta) override;
    bool key(VirtualKey key, bool down) override;
    bool scan_key(ScanCode code, bool down) override;
    bool type_text(std::string_view utf8) override;
    // Shortcut records go through keybd_event, the others through SendInput.
    bool send_key(const KeyRecord& record) override;
    bool click(MouseButton button) override;
    bool num_lock_on() override;
    // VkKeyScanW in the thread's active layout.
    std::optional<LayoutKey> layout_key(char32_t c) override;
    // MapVirtualKeyW(key, MAPVK_VK_TO_VSC).
    std::uint16_t scan_code_of(VirtualKey key) override;
    std::vector<WorkArea> monitor_work_areas() override;
    std::optional<ScreenSize> primary_screen_size() override;
    bool init_touch(int max_contacts, std::uint32_t max_pressure) override;
    bool inject_touch(std::span<const TouchContact> contacts) override;
    void close_touch() override;
    // The synthetic pen functions are looked up in user32 at run time; a system without them
    // is refused with a text that says so.
    bool init_pen() override;
    bool inject_pen(const PenFrame& frame) override;
    void close_pen() override;
    bool open_url(std::string_view url) override;
    std::string last_error() override;

  private:
    // The lock, the pen device and the last error, kept out of this header so that no
    // system header reaches the code above the seam.
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vantor::platform
