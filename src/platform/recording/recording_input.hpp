#pragma once
// A backend that sends nothing: it logs every call as a short text, keeps a cursor and the
// buttons and keys that are down, and refuses the calls a test tells it to. Safe to use from
// several threads.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/system_input.hpp"

namespace vantor::platform {

class RecordingInput final : public SystemInput {
  public:
    // One 1920 x 1080 monitor unless told otherwise.
    explicit RecordingInput(std::vector<WorkArea> monitors = {{0, 0, 1920, 1080}});

    bool place_cursor(PixelPoint p) override;
    std::optional<PixelPoint> cursor_position() override;
    bool send_mouse_move(PixelPoint p) override;
    bool mouse_button(MouseButton button, bool down) override;
    bool wheel(int delta) override;
    bool key(VirtualKey key, bool down) override;
    bool scan_key(ScanCode code, bool down) override;
    bool type_text(std::string_view utf8) override;
    bool send_key(const KeyRecord& record) override;
    bool click(MouseButton button) override;
    bool num_lock_on() override;
    // The US layout.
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

    // Every input call in order, e.g. "place 100 0", "button left down", "wheel -360",
    // "key 0x11 up", "scan e0 0x48 down", "text hi", "url https://x", "touch init 2 p32000",
    // "touch [0 down 10 20 r5 p32000 o90] [1 up 30 40 r5 p32000 o90]", "touch close",
    // "pen init", "pen down 10 20 p500 eraser", "pen close", "shortcut 0x11 down",
    // "controller 0x2d ext down", "unicode U+0041 up", "click left"; a refused call ends in
    // " refused". Cursor reads are not logged; pen pressure is logged as given.
    std::vector<std::string> calls() const;
    void clear_calls();
    // Refuses every later call whose text starts with `prefix`, until accept_all().
    void refuse(std::string prefix);
    void accept_all();
    // What is down in this fake system: "button left", "key 0x11", "scan 0x1d",
    // "shortcut 0x11", "controller 0x2d ext", "unicode U+0041", ...
    std::vector<std::string> held() const;

    void set_cursor(PixelPoint p);
    // Num Lock is off until told otherwise.
    void set_num_lock(bool on);
    // Cursor reads give no value until told otherwise.
    void fail_cursor_reads(bool fail);
    void set_monitors(std::vector<WorkArea> monitors);

  private:
    // Logs `text`; true unless it is refused.
    bool record(const std::string& text);
    void press(const std::string& what, bool down, bool accepted);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> refused_prefixes_;
    std::set<std::string> held_;
    PixelPoint cursor_;
    bool cursor_unreadable_ = false;
    bool num_lock_ = false;
    std::vector<WorkArea> monitors_;
    std::string last_error_;
};

}  // namespace vantor::platform
