/*
 * Turns key names, characters and dictated text into injected key records along three routes.
 * Shortcut injection serves hotkeys, named shortcuts and typing; controller injection serves
 * presses and combinations of the in-air keyboard; scan-code presses go to scan_. Each sending
 * method opens one injection from the dispatcher and sends all its records through it. The
 * shortcut routes run the corner fail-safe inside that injection and pause only after it has
 * closed. Latched modifiers live in latched_ under latch_mutex_, which is taken only once an
 * injection is open, and each non-modifier press or combination ends by releasing them in reverse
 * press order.
 */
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
namespace vk = platform::vk;

// The named keys of shortcut injection; single characters come from the layout.
const std::unordered_map<std::string, VirtualKey>& shortcut_table() {
    // Built once, on the first call; a function-local static is initialised only once even when
    // several threads make that first call together.
    static const auto table = [] {
        std::unordered_map<std::string, VirtualKey> t = {
            {"backspace", vk::back},
            {"\b", vk::back},
            {"tab", vk::tab},
            {"\t", vk::tab},
            {"clear", vk::clear},
            {"enter", vk::enter},
            {"return", vk::enter},
            {"\n", vk::enter},
            {"shift", vk::shift},
            {"ctrl", vk::control},
            {"alt", vk::alt},
            {"pause", vk::pause},
            {"capslock", vk::caps_lock},
            {"kana", vk::kana},
            {"hanguel", vk::kana},
            {"hangul", vk::kana},
            {"junja", vk::junja},
            {"final", vk::ime_final},
            {"hanja", vk::kanji},
            {"kanji", vk::kanji},
            {"esc", vk::escape},
            {"escape", vk::escape},
            {"convert", vk::convert},
            {"nonconvert", vk::nonconvert},
            {"accept", vk::accept},
            {"modechange", vk::mode_change},
            {"space", vk::space},
            {"pgup", vk::page_up},
            {"pageup", vk::page_up},
            {"pgdn", vk::page_down},
            {"pagedown", vk::page_down},
            {"end", vk::end},
            {"home", vk::home},
            {"left", vk::left},
            {"up", vk::up},
            {"right", vk::right},
            {"down", vk::down},
            {"select", vk::select},
            {"print", vk::print},
            {"execute", vk::execute},
            {"prtsc", vk::print_screen},
            {"prtscr", vk::print_screen},
            {"prntscrn", vk::print_screen},
            {"printscreen", vk::print_screen},
            {"insert", vk::insert},
            {"del", vk::del},
            {"delete", vk::del},
            {"help", vk::help},
            {"super", vk::left_windows},
            {"win", vk::left_windows},
            {"winleft", vk::left_windows},
            {"winright", vk::right_windows},
            {"apps", vk::apps},
            {"sleep", vk::sleep},
            {"multiply", vk::multiply},
            {"add", vk::add},
            {"separator", vk::separator},
            {"subtract", vk::subtract},
            {"decimal", vk::decimal},
            {"divide", vk::divide},
            {"numlock", vk::num_lock},
            {"scrolllock", vk::scroll_lock},
            {"shiftleft", vk::left_shift},
            {"shiftright", vk::right_shift},
            {"ctrlleft", vk::left_control},
            {"ctrlright", vk::right_control},
            {"altleft", vk::left_alt},
            {"altright", vk::right_alt},
            {"browserback", vk::browser_back},
            {"browserforward", vk::browser_forward},
            {"browserrefresh", vk::browser_refresh},
            {"browserstop", vk::browser_stop},
            {"browsersearch", vk::browser_search},
            {"browserfavorites", vk::browser_favorites},
            {"browserhome", vk::browser_home},
            {"volumemute", vk::volume_mute},
            {"volumedown", vk::volume_down},
            {"volumeup", vk::volume_up},
            {"nexttrack", vk::media_next},
            {"prevtrack", vk::media_previous},
            {"stop", vk::media_stop},
            {"playpause", vk::media_play_pause},
            {"launchmail", vk::launch_mail},
            {"launchmediaselect", vk::launch_media_select},
            {"launchapp1", vk::launch_app1},
            {"launchapp2", vk::launch_app2},
        };
        // Each generated name maps to the first code plus its offset, so "num3" is vk::numpad_0 +
        // 3 and "f5" is vk::f1 + 4.
        for (int i = 0; i < 10; ++i) t[numbered("num", i)] = VirtualKey(vk::numpad_0 + i);
        for (int i = 0; i < 24; ++i) t[numbered("f", i + 1)] = VirtualKey(vk::f1 + i);
        return t;
    }();
    return table;
}

// Characters the shortcut path types with Shift whatever the layout says.
bool is_shifted_character(const std::string& name) {
    // Only a one-byte name qualifies, so "A" and "?" force Shift, while "a", "shift" or a
    // multi-byte UTF-8 character do not.
    if (name.size() != 1) return false;
    const char c = name[0];
    return (c >= 'A' && c <= 'Z') ||
           std::string_view("\"~!@#$%^&*()_+{}|:<>?").find(c) != std::string_view::npos;
}

bool is_latching(const SpecialKey& key) {
    // The special-key table gives "shift" as vk::left_shift, so that is the code compared here;
    // extended keys never latch.
    return !key.extended && (key.key == vk::control || key.key == vk::left_shift ||
                             key.key == vk::alt || key.key == vk::left_windows);
}

// The code points of `text`; a byte that is not UTF-8 counts as one (unusable) character.
std::vector<std::optional<char32_t>> characters(const std::string& text) {
    std::vector<std::optional<char32_t>> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto cp = next_utf8_code_point(text, pos);
        // A failed decode adds an empty entry and moves on by at least one byte, so malformed
        // input still ends the loop.
        if (!cp) ++pos;
        out.push_back(cp);
    }
    return out;
}

std::string lower(std::string s) {
    // Each byte goes through unsigned char, so bytes above 0x7F stay valid arguments for
    // std::tolower.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Controller records carry the extended flag; shortcut records built below never set it.
KeyRecord controller(VirtualKey key, bool extended, bool down) {
    KeyRecord r;
    r.form = KeyRecord::Form::controller;
    r.key = key;
    r.extended = extended;
    r.down = down;
    return r;
}

KeyRecord shortcut_record(VirtualKey key, bool down) {
    KeyRecord r;
    r.form = KeyRecord::Form::shortcut;
    r.key = key;
    r.down = down;
    return r;
}

}  // namespace

const std::vector<std::pair<std::string, SpecialKey>>& special_key_table() {
    static const auto table = [] {
        // Seven named keys, then f1 to f12, then the seven extended navigation keys, giving 26
        // entries; lookups scan this order linearly.
        std::vector<std::pair<std::string, SpecialKey>> t = {
            {"esc", {vk::escape, false}},           {"ctrl", {vk::control, false}},
            {"shift", {vk::left_shift, false}},     {"alt", {vk::alt, false}},
            {"windows", {vk::left_windows, false}}, {"enter", {vk::enter, false}},
            {"backspace", {vk::back, false}},
        };
        for (int i = 0; i < 12; ++i) {
            t.push_back({numbered("f", i + 1), {VirtualKey(vk::f1 + i), false}});
        }
        const std::pair<std::string, SpecialKey> extended[] = {
            {"print_screen", {vk::print_screen, true}},
            {"insert", {vk::insert, true}},
            {"delete", {vk::del, true}},
            {"home", {vk::home, true}},
            {"end", {vk::end, true}},
            {"page_up", {vk::page_up, true}},
            {"page_down", {vk::page_down, true}},
        };
        t.insert(t.end(), std::begin(extended), std::end(extended));
        return t;
    }();
    return table;
}

Keyboard::Keyboard(std::shared_ptr<platform::InputDispatcher> dispatcher, Sleeper sleeper)
    : dispatcher_(std::move(dispatcher)), sleeper_(std::move(sleeper)), scan_(dispatcher_) {
    // An empty sleeper is replaced by a real sleep, so pause() always has something to call.
    if (!sleeper_) {
        sleeper_ = [](double seconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        };
    }
}

Keyboard::~Keyboard() {
    // release_latched opens an injection and sends, and either step may throw; the catch keeps the
    // destructor from letting that escape.
    try {
        release_latched();
    } catch (...) {
        // Nothing may leave a destructor; refusals were printed already.
    }
}

std::optional<SpecialKey> find_special_key(std::string_view name) {
    for (const auto& [n, key] : special_key_table()) {
        if (n == name) return key;
    }
    return std::nullopt;
}

const Shortcut* find_shortcut(std::string_view name) {
    for (const Shortcut& s : kShortcuts) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

std::optional<SpecialKey> Keyboard::special_key(const std::string& name) const {
    return find_special_key(name);
}

void Keyboard::pause() { sleeper_(kPause); }

void Keyboard::corner_check() {
    // The check runs only while the process-wide switch is on; it throws before the current step
    // sends anything.
    if (platform::corner_fail_safe_enabled() && dispatcher_->cursor_in_corner()) {
        throw FailSafeError(platform::kFailSafeMessage);
    }
}

void Keyboard::shortcut_key(platform::InputDispatcher::Injection& inject, const std::string& name,
                            bool down) {
    VirtualKey key = 0;
    unsigned modifiers = 0;
    const auto& table = shortcut_table();
    // The named table is tried first, then a single character through the layout; a longer unknown
    // name, or a character the layout cannot produce, sends nothing.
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
    // Bit 1 is read as Shift, bit 2 as Ctrl and bit 4 as Alt. Shift is also forced for the
    // characters is_shifted_character lists, so "?" gets Shift even when the layout reports no
    // modifiers.
    const bool with_shift = (modifiers & 1) != 0 || is_shifted_character(name);
    const bool with_ctrl = (modifiers & 2) != 0;
    const bool with_alt = (modifiers & 4) != 0;
    // Modifiers go down Alt, Ctrl, Shift and come up in reverse around the key. This wrapping
    // happens on the key-up call as well, so each half of a hotkey is self-contained.
    if (with_alt) inject.send(shortcut_record(vk::alt, true));
    if (with_ctrl) inject.send(shortcut_record(vk::control, true));
    if (with_shift) inject.send(shortcut_record(vk::shift, true));
    inject.send(shortcut_record(key, down));
    if (with_shift) inject.send(shortcut_record(vk::shift, false));
    if (with_ctrl) inject.send(shortcut_record(vk::control, false));
    if (with_alt) inject.send(shortcut_record(vk::alt, false));
}

void Keyboard::hotkey(const std::vector<std::string>& names) {
    {
        auto inject = dispatcher_->inject();
        // Checked inside the injection and before any record is built, so a fail-safe throw sends
        // nothing.
        corner_check();
        std::vector<std::string> keys;
        keys.reserve(names.size());
        // Only names longer than one character are lowered, so "Ctrl" finds the table entry while
        // "X" stays upper-case and gets Shift.
        for (const auto& n : names) keys.push_back(n.size() > 1 ? lower(n) : n);
        for (const auto& k : keys) shortcut_key(inject, k, true);
        // Releases run in reverse, so {"ctrl", "x"} gives ctrl down, x down, x up, ctrl up.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) shortcut_key(inject, *it, false);
    }
    // The inner scope has closed the injection, so the pause does not hold up other senders.
    pause();
}

void Keyboard::arrow_press(const std::string& name) {
    // Unlike corner_check, this test ignores the switch and looks only at the top-left pixel.
    if (dispatcher_->cursor_at_origin()) throw FailSafeError(platform::kFailSafeMessage);
    // When queue_press returns no ticket, nothing is waited for.
    if (const auto ticket = directx_actions::queue_press(name, *dispatcher_)) {
        dispatcher_->wait(*ticket);
    }
}

void Keyboard::shortcut(const Shortcut& shortcut) {
    std::vector<std::string> keys;
    for (const char* key : shortcut.keys) {
        // Unused slots of the keys array are null and are dropped here.
        if (key) keys.emplace_back(key);
    }
    if (shortcut.output == ShortcutOutput::scan_press) {
        for (const auto& key : keys) arrow_press(key);
    } else {
        hotkey(keys);
    }
    // The typed text follows the keys, so "macros" opens the Run box with win+r and then types
    // "cmd" and Enter into it.
    if (shortcut.typed) type_write(shortcut.typed);
}

void Keyboard::shortcut(std::string_view name) {
    const Shortcut* row = find_shortcut(name);
    if (!row)
        throw KeyError(std::vector<std::string>{"No keyboard shortcut named ", std::string(name)});
    shortcut(*row);
}

void Keyboard::hotkey_combination(const std::vector<std::string>& names) { hotkey(names); }

void Keyboard::type_write(const std::string& phrase) {
    {
        auto inject = dispatcher_->inject();
        corner_check();
        // The appended "\n" matches the table's "\n" entry, which is how the closing Enter is
        // sent.
        for (const auto& cp : characters(phrase + "\n")) {
            // Checked before and after each character, so a throw stops typing partway and leaves
            // the earlier characters typed.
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
    // A special key is always a single record; text must decode to exactly one code point.
    if (const auto* special = std::get_if<SpecialKey>(&key)) {
        return {controller(special->key, special->extended, down)};
    }
    const auto& text = std::get<std::string>(key);
    const auto chars = characters(text);
    if (chars.size() != 1 || !chars[0]) throw ValueError(text);
    const char32_t c = *chars[0];
    const auto layout = c < 0x80 ? dispatcher_->ascii_layout_key(static_cast<char>(c))
                                 : dispatcher_->system().layout_key(c);
    // Only a layout key that needs no modifier is sent as a virtual key; a character needing Shift
    // or another modifier, or one with no layout key, is sent as UTF-16 units instead.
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
    // Code points above the BMP become a surrogate pair, e.g. U+1F600: 0x1F600 - 0x10000 = 0xF600,
    // high unit 0xD800 + 0x3D = 0xD83D, low unit 0xDC00 + 0x200 = 0xDE00.
    if (c > 0xFFFF) {
        unit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        unit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        unit(static_cast<char16_t>(c));
    }
    return out;
}

void Keyboard::press(const Key& key) {
    // Both record sets are built before the injection opens, so a ValueError sends nothing.
    const auto downs = controller_records(key, true);
    const auto ups = controller_records(key, false);
    auto inject = dispatcher_->inject();
    const auto* special = std::get_if<SpecialKey>(&key);
    // A latching modifier toggles: a second press of the same key sends its key-up and unlatches
    // it, and the first press sends only its key-down.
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
    // Releasing after the tap turns press(ctrl) followed by press("c") into ctrl down, c down, c
    // up, ctrl up.
    release_latched(inject);
}

void Keyboard::key_combination(const std::vector<std::string>& keys) {
    // Every element is checked before anything is sent.
    std::vector<Key> resolved;
    resolved.reserve(keys.size());
    for (const auto& element : keys) {
        const auto chars = characters(element);
        // Anything other than one code point must be a special-key name; the empty string has no
        // characters and no name, so it raises ValueError.
        if (chars.size() != 1) {
            const auto special = special_key(element);
            if (!special) throw ValueError(element);
            resolved.emplace_back(*special);
            continue;
        }
        const auto c = chars[0];
        // An undecodable byte has an empty entry, so it counts as not produced and raises
        // ValueError.
        const bool produced =
            c && (*c < 0x80 ? dispatcher_->ascii_layout_key(static_cast<char>(*c)).has_value()
                            : dispatcher_->system().layout_key(*c).has_value());
        if (!produced) throw ValueError(element);
        resolved.emplace_back(element);
    }
    std::vector<std::vector<KeyRecord>> downs, ups;
    // All records are built before the injection opens, so every failure happens before anything
    // is sent.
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
        // Latched keys that appear in the combination were released by its key-ups; dropping them
        // here keeps release_latched from sending a second key-up for them.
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
    // Each code point, or each undecodable byte, becomes one element, so "ab" gives {"a", "b"} and
    // a name such as "esc" cannot be given this way.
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
        // Swapping empties latched_ under the lock, and the key-ups are then sent outside it; with
        // nothing latched, nothing is sent.
        keys.swap(latched_);
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        // Reverse press order, so ctrl then shift comes up as shift then ctrl.
        inject.send(controller(it->key, it->extended, false));
    }
}

// Scan-code key-downs and key-ups bypass the fail-safe and latching and go straight to scan_.
void Keyboard::key_down(const std::string& key) { scan_.key_down(key); }

void Keyboard::key_up(const std::string& key) { scan_.key_up(key); }

}  // namespace vantor::keyboard
