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

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

    // Scan-code presses of the arrows; they return when the press has gone out. FailSafeError
    // while the pointer rests on the top-left pixel.
    void up_arrow_press();
    void down_arrow_press();
    void right_arrow_press();
    void left_arrow_press();

    // Hotkeys; FailSafeError while the switch is on and the pointer rests on a screen corner.
    void cut();
    void copy();
    void paste();
    void undo();
    void print();
    // Ctrl+Shift+Tab (the trigger "switch").
    void switch_window();
    void help();
    // Alt+F4 (the trigger "close").
    void close();
    void windows_key();
    void windows_run();
    // Windows+R, then "cmd" and Enter typed.
    void macros();
    void right_arrow();
    void left_arrow();
    void escape();
    void full_screen();
    void space();
    void page_up();
    void page_down();
    void volume_up();
    void volume_down();
    void save();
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
    void single_key_press(const std::string& name);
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
