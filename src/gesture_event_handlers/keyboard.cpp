#include "gesture_event_handlers/keyboard.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "platform/corner_fail_safe.hpp"

namespace vantor::keyboard {

namespace {

// "f1", "num0", ... (appended: GCC 12 at -O3 misreads a literal plus to_string as overlapping).
std::string numbered(const char* prefix, int n) {
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

using platform::KeyRecord;
using platform::VirtualKey;

constexpr VirtualKey kShift = 0x10;
constexpr VirtualKey kCtrl = 0x11;
constexpr VirtualKey kAlt = 0x12;

// The named keys of shortcut injection; single characters come from the layout.
const std::unordered_map<std::string, VirtualKey>& shortcut_table() {
    static const auto table = [] {
        std::unordered_map<std::string, VirtualKey> t = {
            {"backspace", 0x08},
            {"\b", 0x08},
            {"tab", 0x09},
            {"\t", 0x09},
            {"clear", 0x0C},
            {"enter", 0x0D},
            {"return", 0x0D},
            {"\n", 0x0D},
            {"shift", 0x10},
            {"ctrl", 0x11},
            {"alt", 0x12},
            {"pause", 0x13},
            {"capslock", 0x14},
            {"kana", 0x15},
            {"hanguel", 0x15},
            {"hangul", 0x15},
            {"junja", 0x17},
            {"final", 0x18},
            {"hanja", 0x19},
            {"kanji", 0x19},
            {"esc", 0x1B},
            {"escape", 0x1B},
            {"convert", 0x1C},
            {"nonconvert", 0x1D},
            {"accept", 0x1E},
            {"modechange", 0x1F},
            {"space", 0x20},
            {"pgup", 0x21},
            {"pageup", 0x21},
            {"pgdn", 0x22},
            {"pagedown", 0x22},
            {"end", 0x23},
            {"home", 0x24},
            {"left", 0x25},
            {"up", 0x26},
            {"right", 0x27},
            {"down", 0x28},
            {"select", 0x29},
            {"print", 0x2A},
            {"execute", 0x2B},
            {"prtsc", 0x2C},
            {"prtscr", 0x2C},
            {"prntscrn", 0x2C},
            {"printscreen", 0x2C},
            {"insert", 0x2D},
            {"del", 0x2E},
            {"delete", 0x2E},
            {"help", 0x2F},
            {"super", 0x5B},
            {"win", 0x5B},
            {"winleft", 0x5B},
            {"winright", 0x5C},
            {"apps", 0x5D},
            {"sleep", 0x5F},
            {"multiply", 0x6A},
            {"add", 0x6B},
            {"separator", 0x6C},
            {"subtract", 0x6D},
            {"decimal", 0x6E},
            {"divide", 0x6F},
            {"numlock", 0x90},
            {"scrolllock", 0x91},
            {"shiftleft", 0xA0},
            {"shiftright", 0xA1},
            {"ctrlleft", 0xA2},
            {"ctrlright", 0xA3},
            {"altleft", 0xA4},
            {"altright", 0xA5},
            {"browserback", 0xA6},
            {"browserforward", 0xA7},
            {"browserrefresh", 0xA8},
            {"browserstop", 0xA9},
            {"browsersearch", 0xAA},
            {"browserfavorites", 0xAB},
            {"browserhome", 0xAC},
            {"volumemute", 0xAD},
            {"volumedown", 0xAE},
            {"volumeup", 0xAF},
            {"nexttrack", 0xB0},
            {"prevtrack", 0xB1},
            {"stop", 0xB2},
            {"playpause", 0xB3},
            {"launchmail", 0xB4},
            {"launchmediaselect", 0xB5},
            {"launchapp1", 0xB6},
            {"launchapp2", 0xB7},
        };
        for (int i = 0; i < 10; ++i) t[numbered("num", i)] = VirtualKey(0x60 + i);
        for (int i = 0; i < 24; ++i) t[numbered("f", i + 1)] = VirtualKey(0x70 + i);
        return t;
    }();
    return table;
}

// Characters the shortcut path types with Shift whatever the layout says.
bool is_shifted_character(const std::string& name) {
    if (name.size() != 1) return false;
    const char c = name[0];
    return (c >= 'A' && c <= 'Z') ||
           std::string_view("\"~!@#$%^&*()_+{}|:<>?").find(c) != std::string_view::npos;
}

bool is_latching(const SpecialKey& key) {
    return !key.extended &&
           (key.key == 0x11 || key.key == 0xA0 || key.key == 0x12 || key.key == 0x5B);
}

// The code points of `text`; a byte that is not UTF-8 counts as one (unusable) character.
std::vector<std::optional<char32_t>> characters(const std::string& text) {
    std::vector<std::optional<char32_t>> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto cp = next_utf8_code_point(text, pos);
        if (!cp) ++pos;
        out.push_back(cp);
    }
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

KeyRecord controller(VirtualKey key, bool extended, bool down) {
    KeyRecord r;
    r.form = KeyRecord::Form::controller;
    r.key = key;
    r.extended = extended;
    r.down = down;
    return r;
}

KeyRecord shortcut(VirtualKey key, bool down) {
    KeyRecord r;
    r.form = KeyRecord::Form::shortcut;
    r.key = key;
    r.down = down;
    return r;
}

}  // namespace

const std::vector<std::pair<std::string, SpecialKey>>& special_key_table() {
    static const auto table = [] {
        std::vector<std::pair<std::string, SpecialKey>> t = {
            {"esc", {0x1B, false}},       {"ctrl", {0x11, false}},    {"shift", {0xA0, false}},
            {"alt", {0x12, false}},       {"windows", {0x5B, false}}, {"enter", {0x0D, false}},
            {"backspace", {0x08, false}},
        };
        for (int i = 0; i < 12; ++i) {
            t.push_back({numbered("f", i + 1), {VirtualKey(0x70 + i), false}});
        }
        const std::pair<std::string, SpecialKey> extended[] = {
            {"print_screen", {0x2C, true}}, {"insert", {0x2D, true}}, {"delete", {0x2E, true}},
            {"home", {0x24, true}},         {"end", {0x23, true}},    {"page_up", {0x21, true}},
            {"page_down", {0x22, true}},
        };
        t.insert(t.end(), std::begin(extended), std::end(extended));
        return t;
    }();
    return table;
}

Keyboard::Keyboard(std::shared_ptr<platform::InputDispatcher> dispatcher, Sleeper sleeper)
    : dispatcher_(std::move(dispatcher)), sleeper_(std::move(sleeper)), scan_(dispatcher_) {
    if (!sleeper_) {
        sleeper_ = [](double seconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        };
    }
}

Keyboard::~Keyboard() {
    try {
        release_latched();
    } catch (...) {
        // Nothing may leave a destructor; refusals were printed already.
    }
}

std::optional<SpecialKey> Keyboard::special_key(const std::string& name) const {
    for (const auto& [n, key] : special_key_table()) {
        if (n == name) return key;
    }
    return std::nullopt;
}

void Keyboard::pause() { sleeper_(kPause); }

void Keyboard::corner_check() {
    if (platform::corner_fail_safe_enabled() && dispatcher_->cursor_in_corner()) {
        throw FailSafeError(platform::kFailSafeMessage);
    }
}

void Keyboard::shortcut_key(platform::InputDispatcher::Injection& inject, const std::string& name,
                            bool down) {
    VirtualKey key = 0;
    unsigned modifiers = 0;
    const auto& table = shortcut_table();
    if (const auto it = table.find(name); it != table.end()) {
        key = it->second;
    } else if (name.size() == 1) {
        const auto layout = dispatcher_->ascii_layout_key(name[0]);
        if (!layout) return;
        key = layout->key;
        modifiers = layout->modifiers;
    } else {
        return;
    }
    const bool with_shift = (modifiers & 1) != 0 || is_shifted_character(name);
    const bool with_ctrl = (modifiers & 2) != 0;
    const bool with_alt = (modifiers & 4) != 0;
    if (with_alt) inject.send(shortcut(kAlt, true));
    if (with_ctrl) inject.send(shortcut(kCtrl, true));
    if (with_shift) inject.send(shortcut(kShift, true));
    inject.send(shortcut(key, down));
    if (with_shift) inject.send(shortcut(kShift, false));
    if (with_ctrl) inject.send(shortcut(kCtrl, false));
    if (with_alt) inject.send(shortcut(kAlt, false));
}

void Keyboard::hotkey(const std::vector<std::string>& names) {
    {
        auto inject = dispatcher_->inject();
        corner_check();
        std::vector<std::string> keys;
        keys.reserve(names.size());
        for (const auto& n : names) keys.push_back(n.size() > 1 ? lower(n) : n);
        for (const auto& k : keys) shortcut_key(inject, k, true);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) shortcut_key(inject, *it, false);
    }
    pause();
}

void Keyboard::single_key_press(const std::string& name) {
    {
        auto inject = dispatcher_->inject();
        corner_check();
        shortcut_key(inject, name, true);
        shortcut_key(inject, name, false);
    }
    pause();
}

void Keyboard::arrow_press(const std::string& name) {
    if (dispatcher_->cursor_at_origin()) throw FailSafeError(platform::kFailSafeMessage);
    if (const auto ticket = directx_actions::queue_press(name, *dispatcher_)) {
        dispatcher_->wait(*ticket);
    }
}

void Keyboard::up_arrow_press() { arrow_press("up"); }
void Keyboard::down_arrow_press() { arrow_press("down"); }
void Keyboard::right_arrow_press() { arrow_press("right"); }
void Keyboard::left_arrow_press() { arrow_press("left"); }
void Keyboard::cut() { hotkey({"ctrl", "x"}); }
void Keyboard::copy() { hotkey({"ctrl", "c"}); }
void Keyboard::paste() { hotkey({"ctrl", "v"}); }
void Keyboard::undo() { hotkey({"ctrl", "z"}); }
void Keyboard::print() { hotkey({"ctrl", "p"}); }
void Keyboard::switch_window() { hotkey({"ctrl", "shift", "tab"}); }
void Keyboard::help() { hotkey({"f1"}); }
void Keyboard::close() { hotkey({"alt", "f4"}); }
void Keyboard::windows_key() { hotkey({"win"}); }
void Keyboard::windows_run() { hotkey({"win", "r"}); }
void Keyboard::right_arrow() { single_key_press("right"); }
void Keyboard::left_arrow() { single_key_press("left"); }
void Keyboard::escape() { hotkey({"esc"}); }
void Keyboard::full_screen() { hotkey({"shift", "f5"}); }
void Keyboard::space() { hotkey({"space"}); }
void Keyboard::page_up() { hotkey({"pageup"}); }
void Keyboard::page_down() { hotkey({"pagedown"}); }
void Keyboard::volume_up() { hotkey({"volumeup"}); }
void Keyboard::volume_down() { hotkey({"volumedown"}); }
void Keyboard::save() { hotkey({"ctrl", "s"}); }

void Keyboard::macros() {
    windows_run();
    type_write("cmd");
}

void Keyboard::hotkey_combination(const std::vector<std::string>& names) { hotkey(names); }

void Keyboard::type_write(const std::string& phrase) {
    {
        auto inject = dispatcher_->inject();
        corner_check();
        for (const auto& cp : characters(phrase + "\n")) {
            corner_check();
            // Only ASCII has shortcut entries; anything else is skipped.
            if (cp && *cp < 0x80) {
                const std::string name(1, static_cast<char>(*cp));
                shortcut_key(inject, name, true);
                shortcut_key(inject, name, false);
            }
            corner_check();
        }
    }
    pause();
}

std::vector<KeyRecord> Keyboard::controller_records(const Key& key, bool down) {
    if (const auto* special = std::get_if<SpecialKey>(&key)) {
        return {controller(special->key, special->extended, down)};
    }
    const auto& text = std::get<std::string>(key);
    const auto chars = characters(text);
    if (chars.size() != 1 || !chars[0]) throw ValueError(text);
    const char32_t c = *chars[0];
    const auto layout = c < 0x80 ? dispatcher_->ascii_layout_key(static_cast<char>(c))
                                 : dispatcher_->system().layout_key(c);
    if (layout && layout->modifiers == 0) return {controller(layout->key, false, down)};
    // Typed as the character itself, in UTF-16 units.
    std::vector<KeyRecord> out;
    const auto unit = [&](char16_t u) {
        KeyRecord r;
        r.form = KeyRecord::Form::unicode;
        r.unit = u;
        r.down = down;
        out.push_back(r);
    };
    if (c > 0xFFFF) {
        unit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        unit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        unit(static_cast<char16_t>(c));
    }
    return out;
}

void Keyboard::press(const Key& key) {
    const auto downs = controller_records(key, true);
    const auto ups = controller_records(key, false);
    auto inject = dispatcher_->inject();
    const auto* special = std::get_if<SpecialKey>(&key);
    if (special && is_latching(*special)) {
        std::lock_guard lock(latch_mutex_);
        const auto it = std::find(latched_.begin(), latched_.end(), *special);
        if (it != latched_.end()) {
            latched_.erase(it);
            for (const auto& r : ups) inject.send(r);
        } else {
            for (const auto& r : downs) inject.send(r);
            latched_.push_back(*special);
        }
        return;
    }
    for (const auto& r : downs) inject.send(r);
    for (const auto& r : ups) inject.send(r);
    release_latched(inject);
}

void Keyboard::key_combination(const std::vector<std::string>& keys) {
    // Every element is checked before anything is sent.
    std::vector<Key> resolved;
    resolved.reserve(keys.size());
    for (const auto& element : keys) {
        const auto chars = characters(element);
        if (chars.size() != 1) {
            const auto special = special_key(element);
            if (!special) throw ValueError(element);
            resolved.emplace_back(*special);
            continue;
        }
        const auto c = chars[0];
        const bool produced =
            c && (*c < 0x80 ? dispatcher_->ascii_layout_key(static_cast<char>(*c)).has_value()
                            : dispatcher_->system().layout_key(*c).has_value());
        if (!produced) throw ValueError(element);
        resolved.emplace_back(element);
    }
    std::vector<std::vector<KeyRecord>> downs, ups;
    for (const auto& key : resolved) {
        downs.push_back(controller_records(key, true));
        ups.push_back(controller_records(key, false));
    }
    auto inject = dispatcher_->inject();
    for (const auto& records : downs) {
        for (const auto& r : records) inject.send(r);
    }
    // Every key-up goes, in press order, whatever the system said to the key-downs.
    for (const auto& records : ups) {
        for (const auto& r : records) inject.send(r);
    }
    {
        // A latched modifier that the combination released is no longer down.
        std::lock_guard lock(latch_mutex_);
        std::erase_if(latched_, [&](const SpecialKey& k) {
            return std::any_of(resolved.begin(), resolved.end(), [&](const Key& key) {
                const auto* s = std::get_if<SpecialKey>(&key);
                return s && *s == k;
            });
        });
    }
    release_latched(inject);
}

void Keyboard::key_combination(const std::string& keys) {
    std::vector<std::string> elements;
    std::size_t pos = 0;
    while (pos < keys.size()) {
        const std::size_t start = pos;
        if (!next_utf8_code_point(keys, pos)) pos = start + 1;
        elements.push_back(keys.substr(start, pos - start));
    }
    key_combination(elements);
}

void Keyboard::release_latched() {
    auto inject = dispatcher_->inject();
    release_latched(inject);
}

void Keyboard::release_latched(platform::InputDispatcher::Injection& inject) {
    std::vector<SpecialKey> keys;
    {
        std::lock_guard lock(latch_mutex_);
        keys.swap(latched_);
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        inject.send(controller(it->key, it->extended, false));
    }
}

void Keyboard::key_down(const std::string& key) { scan_.key_down(key); }

void Keyboard::key_up(const std::string& key) { scan_.key_up(key); }

}  // namespace vantor::keyboard
