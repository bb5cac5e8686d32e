#pragma once
// The general key output: named shortcuts and free hotkeys (shortcut injection: virtual keys,
// 0.1 s pause on the caller's thread afterwards, corner fail-safe while the process-wide switch
// is on), key combinations and single key presses of the in-air keyboard (controller injection:
// virtual keys or characters, no pause, no fail-safe), scan-code key-downs and key-ups (queued,
// as the scan-code output's), the arrow presses (scan-code presses that the caller waits for) and
// the typing of dictated text.
//
// Each hotkey, each typed text and each combination reaches the system as one uninterrupted
// sequence, also when the recogniser's thread types while the frame thread sends a shortcut.
// A modifier given to press() stays down (latched) until the next non-modifier key of press()
// or key_combination(), until pressed again, or until release_latched().

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gesture_event_handlers/directx_actions.hpp"
#include "platform/input_dispatcher.hpp"

namespace vantor::keyboard {

// A key of controller injection, as the special-key table gives it.
struct SpecialKey {
    platform::VirtualKey key = 0;
    bool extended = false;
    bool operator==(const SpecialKey&) const = default;
};

// What press() takes: a special key, or a text of one character.
using Key = std::variant<SpecialKey, std::string>;

// The 26 special-key names ("esc", "ctrl", "shift", ...) in table order.
const std::vector<std::pair<std::string, SpecialKey>>& special_key_table();

// How the keys of a named shortcut go out.
enum class ShortcutOutput {
    // Shortcut injection: the keys pressed in order and released in reverse order, then the
    // pause; FailSafeError while the switch is on and the pointer rests on a screen corner.
    hotkey,
    // A scan-code press of each key that returns when the press has gone out; FailSafeError while
    // the pointer rests on the top-left pixel.
    scan_press,
};

// A shortcut function that events.json can name (no arguments).
struct Shortcut {
    const char* name;  // the function name
    ShortcutOutput output;
    std::array<const char*, 3> keys;  // hotkey or scan-key names; the unused ones are null
    const char* typed = nullptr;      // typed and Enter after the keys (type_write), or null
};

// The shortcut functions, in the order the handler registry lists them: adding a shortcut is
// one row here.
inline constexpr Shortcut kShortcuts[] = {
    {"up_arrow_press", ShortcutOutput::scan_press, {"up"}},
    {"down_arrow_press", ShortcutOutput::scan_press, {"down"}},
    {"right_arrow_press", ShortcutOutput::scan_press, {"right"}},
    {"left_arrow_press", ShortcutOutput::scan_press, {"left"}},
    {"cut", ShortcutOutput::hotkey, {"ctrl", "x"}},
    {"copy", ShortcutOutput::hotkey, {"ctrl", "c"}},
    {"paste", ShortcutOutput::hotkey, {"ctrl", "v"}},
    {"undo", ShortcutOutput::hotkey, {"ctrl", "z"}},
    {"print", ShortcutOutput::hotkey, {"ctrl", "p"}},
    {"switch", ShortcutOutput::hotkey, {"ctrl", "shift", "tab"}},
    {"help", ShortcutOutput::hotkey, {"f1"}},
    {"close", ShortcutOutput::hotkey, {"alt", "f4"}},
    {"windows_key", ShortcutOutput::hotkey, {"win"}},
    {"windows_run", ShortcutOutput::hotkey, {"win", "r"}},
    // The Run box, then a command prompt started in it.
    {"macros", ShortcutOutput::hotkey, {"win", "r"}, "cmd"},
    {"right_arrow", ShortcutOutput::hotkey, {"right"}},
    {"left_arrow", ShortcutOutput::hotkey, {"left"}},
    {"escape", ShortcutOutput::hotkey, {"esc"}},
    {"full_screen", ShortcutOutput::hotkey, {"shift", "f5"}},
    {"space", ShortcutOutput::hotkey, {"space"}},
    {"page_up", ShortcutOutput::hotkey, {"pageup"}},
    {"page_down", ShortcutOutput::hotkey, {"pagedown"}},
    {"volume_up", ShortcutOutput::hotkey, {"volumeup"}},
    {"volume_down", ShortcutOutput::hotkey, {"volumedown"}},
    {"save", ShortcutOutput::hotkey, {"ctrl", "s"}},
};

// The row of kShortcuts named `name`, or null.
const Shortcut* find_shortcut(std::string_view name);

// The entry of the special-key table named `name`.
std::optional<SpecialKey> find_special_key(std::string_view name);

// Pauses the calling thread for the given seconds.
using Sleeper = std::function<void(double seconds)>;

class Keyboard {
  public:
    // The pause after each shortcut operation and after typing.
    static constexpr double kPause = 0.1;

    // `sleeper` pauses the caller (the real one when empty). Injects nothing.
    explicit Keyboard(std::shared_ptr<platform::InputDispatcher> dispatcher, Sleeper sleeper = {});
    // Releases latched modifiers.
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    const std::vector<std::pair<std::string, SpecialKey>>& special_keys() const {
        return special_key_table();
    }
    std::optional<SpecialKey> special_key(const std::string& name) const;

    // The named shortcut as its row of kShortcuts says.
    void shortcut(const Shortcut& shortcut);
    // The shortcut of kShortcuts named `name`; KeyError for a name without a row.
    void shortcut(std::string_view name);

    // The names pressed in order and released in reverse order; names longer than one character
    // are lower-cased, names without an entry send nothing.
    void hotkey_combination(const std::vector<std::string>& names);

    // Every element is a special-key name or one character the layout produces, else ValueError
    // carrying the element and nothing is sent. Key-downs in order, then key-ups in the same
    // order, then latched modifiers are released.
    void key_combination(const std::vector<std::string>& keys);
    // Each character of `keys` is one element.
    void key_combination(const std::string& keys);

    // A non-modifier key is tapped (down and up), then latched modifiers are released; "ctrl",
    // "shift", "alt" and "windows" latch, or are released when latched already. ValueError
    // carrying the text for a text that is not one character.
    void press(const Key& key);
    void release_latched();

    // Scan-code key-down and key-up, queued.
    void key_down(const std::string& key);
    void key_up(const std::string& key);

    // Types `phrase` and Enter; characters without a shortcut entry are skipped. FailSafeError
    // (what was typed stays typed) while the switch is on and the pointer rests on a corner.
    void type_write(const std::string& phrase);

  private:
    void hotkey(const std::vector<std::string>& names);
    void arrow_press(const std::string& name);
    void corner_check();
    void shortcut_key(platform::InputDispatcher::Injection& inject, const std::string& name,
                      bool down);
    // The records of `key` going down or up; ValueError for a text that is not one character.
    std::vector<platform::KeyRecord> controller_records(const Key& key, bool down);
    void release_latched(platform::InputDispatcher::Injection& inject);
    void pause();

    std::shared_ptr<platform::InputDispatcher> dispatcher_;
    Sleeper sleeper_;
    directx_actions::Keyboard scan_;
    std::mutex latch_mutex_;           // taken after the injection lock
    std::vector<SpecialKey> latched_;  // in press order; under latch_mutex_
};

}  // namespace vantor::keyboard
