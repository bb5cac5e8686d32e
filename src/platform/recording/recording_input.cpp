/*
 * Implements SystemInput as a log: each sending call builds a short text and passes it to
 * record(), which appends it to calls_. If a prefix given to refuse() matches, record() answers
 * false and sets last_error_. Calls that press or release something then pass the same text,
 * without its direction, to press(), which keeps held_ as what is down after accepted calls. Each
 * public method except the two layout lookups takes mutex_; record() and press() run under it and
 * take no lock themselves. Middle clicks and addresses that are not web URLs are refused by rule
 * rather than by prefix.
 */
#include "platform/recording/recording_input.hpp"

#include <cstdio>

#include "platform/us_layout.hpp"

namespace vantor::platform {

namespace {
const char* button_name(MouseButton b) {
    // Indexed by the enum's value, so the names follow the left, right, middle order.
    static constexpr const char* names[] = {"left", "right", "middle"};
    return names[static_cast<int>(b)];
}
const char* phase_name(ContactPhase p) {
    // Indexed by the enum's value, in down, update, up order.
    static constexpr const char* names[] = {"down", "update", "up"};
    return names[static_cast<int>(p)];
}
std::string point(PixelPoint p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
}  // namespace

RecordingInput::RecordingInput(std::vector<WorkArea> monitors) : monitors_(std::move(monitors)) {}

bool RecordingInput::record(const std::string& text) {
    // The first matching prefix decides, and a refused call is still logged with " refused"
    // appended; with no prefixes everything is accepted.
    for (const auto& prefix : refused_prefixes_) {
        if (text.starts_with(prefix)) {
            calls_.push_back(text + " refused");
            last_error_ = "refused by the test";
            return false;
        }
    }
    calls_.push_back(text);
    return true;
}

void RecordingInput::press(const std::string& what, bool down, bool accepted) {
    // `what` carries no direction, so a press and its release name the same entry; a refused call
    // leaves held_ as it was, and a repeated press is kept once.
    if (!accepted) return;
    if (down) {
        held_.insert(what);
    } else {
        held_.erase(what);
    }
}

bool RecordingInput::place_cursor(PixelPoint p) {
    std::lock_guard lock(mutex_);
    // The cursor moves only when the call is accepted, so after a refused placement the cursor is
    // read at its old point.
    if (!record("place " + point(p))) return false;
    cursor_ = p;
    return true;
}

std::optional<PixelPoint> RecordingInput::cursor_position() {
    std::lock_guard lock(mutex_);
    // Cursor reads are neither logged nor refused by prefix; only fail_cursor_reads() makes them
    // fail.
    if (cursor_unreadable_) {
        last_error_ = "the cursor cannot be read in this test";
        return std::nullopt;
    }
    return cursor_;
}

bool RecordingInput::send_mouse_move(PixelPoint p) {
    std::lock_guard lock(mutex_);
    if (!record("move " + point(p))) return false;
    cursor_ = p;
    return true;
}

bool RecordingInput::mouse_button(MouseButton button, bool down) {
    std::lock_guard lock(mutex_);
    const std::string what = std::string("button ") + button_name(button);
    const bool ok = record(what + (down ? " down" : " up"));
    press(what, down, ok);
    return ok;
}

bool RecordingInput::wheel(int delta) {
    std::lock_guard lock(mutex_);
    return record("wheel " + std::to_string(delta));
}

bool RecordingInput::key(VirtualKey key, bool down) {
    std::lock_guard lock(mutex_);
    const std::string what = "key " + key_code_text(key);
    const bool ok = record(what + (down ? " down" : " up"));
    press(what, down, ok);
    return ok;
}

bool RecordingInput::scan_key(ScanCode code, bool down) {
    std::lock_guard lock(mutex_);
    // An extended code gets "e0 " in its name, so an extended and a plain code are held and
    // released separately.
    const std::string what =
        std::string("scan ") + (code.extended ? "e0 " : "") + key_code_text(code.code);
    const bool ok = record(what + (down ? " down" : " up"));
    press(what, down, ok);
    return ok;
}

bool RecordingInput::send_key(const KeyRecord& r) {
    std::lock_guard lock(mutex_);
    std::string what;
    // The form is part of the held name, so a shortcut key-down is matched only by a shortcut
    // key-up of the same key.
    switch (r.form) {
        case KeyRecord::Form::shortcut:
            what = "shortcut " + key_code_text(r.key);
            break;
        case KeyRecord::Form::controller:
            what = "controller " + key_code_text(r.key) + (r.extended ? " ext" : "");
            break;
        case KeyRecord::Form::unicode: {
            char buf[16];
            // At least four uppercase hex digits; for example, unit 0x41 gives "U+0041".
            std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(r.unit));
            what = std::string("unicode ") + buf;
            break;
        }
    }
    const bool ok = record(what + (r.down ? " down" : " up"));
    press(what, r.down, ok);
    return ok;
}

bool RecordingInput::click(MouseButton button) {
    std::lock_guard lock(mutex_);
    std::string text = "click ";
    text += button_name(button);
    // A middle click is refused here, whatever the refuse() prefixes, and logged as refused.
    if (button == MouseButton::middle) {
        text += " refused";
        calls_.push_back(std::move(text));
        last_error_ = "only left and right clicks are sent as one record";
        return false;
    }
    return record(text);
}

bool RecordingInput::num_lock_on() {
    std::lock_guard lock(mutex_);
    return num_lock_;
}

void RecordingInput::set_num_lock(bool on) {
    std::lock_guard lock(mutex_);
    num_lock_ = on;
}

// Not under the lock: the answers come from the fixed US tables, not from test state.
std::optional<LayoutKey> RecordingInput::layout_key(char32_t c) { return us_layout_key(c); }

std::uint16_t RecordingInput::scan_code_of(VirtualKey key) { return us_scan_code(key); }

bool RecordingInput::type_text(std::string_view utf8) {
    std::lock_guard lock(mutex_);
    return record("text " + std::string(utf8));
}

std::vector<WorkArea> RecordingInput::monitor_work_areas() {
    std::lock_guard lock(mutex_);
    return monitors_;
}

std::optional<ScreenSize> RecordingInput::primary_screen_size() {
    std::lock_guard lock(mutex_);
    if (monitors_.empty()) return std::nullopt;
    const auto& m = monitors_.front();
    // The first monitor's width and height; for example, left 0, right 1920, top 0, bottom 1080
    // gives 1920 x 1080. With no monitors there is no size.
    return ScreenSize{m.right - m.left, m.bottom - m.top};
}

bool RecordingInput::init_touch(int max_contacts, std::uint32_t max_pressure) {
    std::lock_guard lock(mutex_);
    return record("touch init " + std::to_string(max_contacts) + " p" +
                  std::to_string(max_pressure));
}

void RecordingInput::close_touch() {
    std::lock_guard lock(mutex_);
    // The result of record() is dropped, so a refused close shows only in the log.
    record("touch close");
}

void RecordingInput::close_pen() {
    std::lock_guard lock(mutex_);
    record("pen close");
}

bool RecordingInput::inject_touch(std::span<const TouchContact> contacts) {
    std::lock_guard lock(mutex_);
    std::string text = "touch";
    // Every contact goes into one log entry, bracketed in the order given; an empty span logs just
    // "touch".
    for (const auto& c : contacts) {
        text += " [" + std::to_string(c.id) + " " + phase_name(c.phase) + " " + point(c.location) +
                " r" + std::to_string(c.radius) + " p" + std::to_string(c.pressure) + " o" +
                std::to_string(c.orientation) + "]";
    }
    return record(text);
}

bool RecordingInput::init_pen() {
    std::lock_guard lock(mutex_);
    return record("pen init");
}

bool RecordingInput::inject_pen(const PenFrame& f) {
    std::lock_guard lock(mutex_);
    return record(std::string("pen ") + phase_name(f.phase) + " " + point(f.location) + " p" +
                  std::to_string(f.pressure) + (f.eraser ? " eraser" : ""));
}

bool RecordingInput::open_url(std::string_view url) {
    std::lock_guard lock(mutex_);
    // A non-web address is refused by rule and logged whatever the prefixes; a web one still goes
    // through record().
    if (!is_web_url(url)) {
        calls_.push_back("url " + std::string(url) + " refused");
        last_error_ = "only http and https addresses are opened";
        return false;
    }
    return record("url " + std::string(url));
}

std::string RecordingInput::last_error() {
    std::lock_guard lock(mutex_);
    return last_error_;
}

std::vector<std::string> RecordingInput::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingInput::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void RecordingInput::refuse(std::string prefix) {
    std::lock_guard lock(mutex_);
    refused_prefixes_.push_back(std::move(prefix));
}

void RecordingInput::accept_all() {
    std::lock_guard lock(mutex_);
    refused_prefixes_.clear();
}

std::vector<std::string> RecordingInput::held() const {
    std::lock_guard lock(mutex_);
    // Returned in sorted order, since held_ is a std::set, not in press order.
    return {held_.begin(), held_.end()};
}

void RecordingInput::set_cursor(PixelPoint p) {
    std::lock_guard lock(mutex_);
    // Moves the cursor without logging, unlike place_cursor() and send_mouse_move().
    cursor_ = p;
}

void RecordingInput::fail_cursor_reads(bool fail) {
    std::lock_guard lock(mutex_);
    cursor_unreadable_ = fail;
}

void RecordingInput::set_monitors(std::vector<WorkArea> monitors) {
    std::lock_guard lock(mutex_);
    // Replaces the list that primary_screen_size() and monitor_work_areas() read.
    monitors_ = std::move(monitors);
}

}  // namespace vantor::platform
