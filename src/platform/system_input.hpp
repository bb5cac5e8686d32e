#pragma once
// What the system needs of the operating system's input and screens: pointer, buttons, wheel,
// keys, text, touch contacts, pen, monitors and opening a web page. One interface, one backend
// per platform (X11, Windows) and a recording backend for tests.
//
// Threads: any thread may call any operation; every backend serialises its calls internally
// and never calls back. Results: false means the system refused the input or the backend cannot
// send it; nothing here throws for a refused input.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual_key.hpp"

namespace vantor::platform {

enum class MouseButton : std::uint8_t { left, right, middle };

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// A monitor's work area (the monitor less taskbars and docks) in desktop pixels; right and
// bottom are exclusive.
struct WorkArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const WorkArea&) const = default;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
    bool operator==(const ScreenSize&) const = default;
};

// A keyboard scan code of scan-code set 1; `extended` is the E0 prefix.
struct ScanCode {
    std::uint16_t code = 0;
    bool extended = false;
    bool operator==(const ScanCode&) const = default;
};

// One keyboard record of the key outputs, in one of three forms:
// - shortcut: a virtual key alone, as the old keyboard-event call sends it (no scan code, never
//   extended);
// - controller: a virtual key with the layout's scan code for it and the given extended flag;
// - unicode: one UTF-16 code unit typed as a character, whatever the keyboard layout.
struct KeyRecord {
    enum class Form : std::uint8_t { shortcut, controller, unicode };
    Form form = Form::shortcut;
    VirtualKey key = 0;     // shortcut and controller
    bool extended = false;  // controller only
    char16_t unit = 0;      // unicode only
    bool down = true;
    bool operator==(const KeyRecord&) const = default;
};

// How the keyboard layout produces a character: the virtual key and the modifiers held with it
// (bits: 1 Shift, 2 Ctrl, 4 Alt).
struct LayoutKey {
    VirtualKey key = 0;
    std::uint8_t modifiers = 0;
    bool operator==(const LayoutKey&) const = default;
};

enum class ContactPhase : std::uint8_t { down, update, up };

// One touch contact of a touch frame; the id is the contact's slot (0 or 1).
struct TouchContact {
    std::uint32_t id = 0;
    PixelPoint location;
    int radius = 0;  // half the side of the square contact rectangle
    ContactPhase phase = ContactPhase::down;
    std::uint32_t pressure = 0;
    std::uint32_t orientation = 0;
};

// The pen pressure range the system takes; backends clamp to it.
inline constexpr std::int64_t kMaxPenPressure = 1024;

struct PenFrame {
    PixelPoint location;
    std::int64_t pressure = 0;  // 0 to kMaxPenPressure; clamped by the backend
    bool eraser = false;
    ContactPhase phase = ContactPhase::down;
};

class SystemInput {
  public:
    SystemInput() = default;
    virtual ~SystemInput() = default;
    SystemInput(const SystemInput&) = delete;
    SystemInput& operator=(const SystemInput&) = delete;

    // Puts the cursor at `p` (desktop pixels) without sending an input event.
    virtual bool place_cursor(PixelPoint p) = 0;
    // The cursor's desktop position; no value when the system does not tell.
    virtual std::optional<PixelPoint> cursor_position() = 0;
    // A real mouse-move input to `p`; it makes the cursor visible again after touch or pen.
    virtual bool send_mouse_move(PixelPoint p) = 0;
    virtual bool mouse_button(MouseButton button, bool down) = 0;
    // Vertical wheel in 1/120 notch; positive turns it forward (content scrolls up).
    virtual bool wheel(int delta) = 0;

    virtual bool key(VirtualKey key, bool down) = 0;
    virtual bool scan_key(ScanCode code, bool down) = 0;
    // Types UTF-8 text as key presses into the focused window; '\n' is Enter.
    virtual bool type_text(std::string_view utf8) = 0;
    // One keyboard record as it is given.
    virtual bool send_key(const KeyRecord& record) = 0;
    // One left or right click: down and up in a single record at the cursor (a middle button is
    // refused).
    virtual bool click(MouseButton button) = 0;
    // Whether Num Lock is on.
    virtual bool num_lock_on() = 0;
    // How the active keyboard layout types `c`; no value when it cannot.
    virtual std::optional<LayoutKey> layout_key(char32_t c) = 0;
    // The layout's set-1 scan code of `key`; 0 when it has none.
    virtual std::uint16_t scan_code_of(VirtualKey key) = 0;

    // Every monitor's work area, in the order the system enumerates them.
    virtual std::vector<WorkArea> monitor_work_areas() = 0;
    virtual std::optional<ScreenSize> primary_screen_size() = 0;

    // Touch injection for up to `max_contacts` simultaneous contacts whose pressure runs from 0
    // to `max_pressure`; a second call while set up changes nothing.
    virtual bool init_touch(int max_contacts, std::uint32_t max_pressure) = 0;
    // One frame: every contact listed moves to its phase at once, or none does.
    virtual bool inject_touch(std::span<const TouchContact> contacts) = 0;
    // Ends touch injection (a device made for it goes); contacts are lifted by the caller first.
    virtual void close_touch() = 0;
    // One synthetic pen device, held until close_pen() or the backend goes.
    virtual bool init_pen() = 0;
    virtual bool inject_pen(const PenFrame& frame) = 0;
    virtual void close_pen() = 0;

    // Opens an http or https address in the default browser; any other text is refused.
    virtual bool open_url(std::string_view url) = 0;

    // The system's text for the most recent refusal, for "Failed with Error: " lines.
    virtual std::string last_error() = 0;
};

// `pressure` limited to 0 ... kMaxPenPressure.
std::uint32_t clamp_pen_pressure(std::int64_t pressure);

// True for an address that may be handed to the browser: "http://" or "https://" followed by
// printable ASCII without spaces or quotes, so nothing can be read as an option or a command,
// that names a host.
bool is_web_url(std::string_view url);

// The backend of this machine, chosen once on first use: Windows on Windows, X11 when a display
// is reachable; otherwise a RuntimeError that says why (retried on the next call).
std::shared_ptr<SystemInput> system_input();

}  // namespace vantor::platform
