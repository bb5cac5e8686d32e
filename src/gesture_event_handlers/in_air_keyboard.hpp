#pragma once
// The in-air keyboard: a keyboard drawn over the preview whose keys the user's fingertips select
// in front of the camera. A fingertip inside a key highlights it; the click gesture of that
// finger taps the key the finger hovered last, once per click, and a click held long enough
// repeats it on every frame.
//
// The layouts and keys come from in_air_keyboard.json and the thresholds and key defaults from
// "events/keyboard/" in config.json, both read once by the KeyboardLoader when the keyboard is
// built. Every key entry is checked when its Button is built (placement kinds and the action's
// name, arguments and their kinds), so a bad entry fails the build naming the key, never a
// frame. Everything runs on the frame thread; nothing here is locked.

#include <array>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "gesture_event_handlers/handler_view.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "gesture_event_handlers/keyboard_loader.hpp"
#include "gesture_event_handlers/transcription.hpp"
#include "platform/system_input.hpp"
#include "tools/button.hpp"

namespace vantor {

class InAirKeyboard {
  public:
    using ButtonPtr = std::shared_ptr<Button>;
    // A key's centre (x, y) in frame pixels, halves included.
    using Centre = std::pair<double, double>;

    // Click bookkeeping of one finger of one hand.
    struct FingerState {
        bool pressed = false;       // the current click has sent its tap
        bool key_activate = false;  // the finger's click gesture is active
        std::optional<double> time_held = 0.0;
        ButtonPtr last_key;  // hovered last while not clicking
    };

    // Reads both files and builds the buttons of the start layout. `system` opens the links.
    InAirKeyboard(std::shared_ptr<HandlerView> view, std::shared_ptr<keyboard::Keyboard> keyboard,
                  std::shared_ptr<transcription::Transcriber> ulvo,
                  std::shared_ptr<platform::SystemInput> system);

    // One frame: `landmarks` maps "dom_hand" / "off_hand" to lists of [x, y, tip name] with x
    // and y fractions of the frame. Draws the keyboard with the hovered and clicked keys, then
    // sends the selected keys in the order they were first selected in the frame (hands in map
    // order, fingertips in list order). The whole map is checked first: an unknown hand type is
    // a KeyError naming it and a malformed entry a TypeError, and either changes nothing.
    void key_selection(const ValueDict& landmarks);
    void click(const std::string& hand, const std::string& gesture, double time_held);
    void release(const std::string& hand, const std::string& gesture);
    // Removes the keyboard from the preview and releases latched modifiers.
    void clear_keyboard_keys();

    // The key actions.
    // Refusals (not a web address, no browser) are printed, never thrown.
    void open_link(const std::string& link);
    void speech_to_text();
    // KeyError for a name outside the special keys.
    void press_special_key(const std::string& key);
    // Rebuilds the keys; on a failed rebuild caps lock and the keys stay as they were.
    void toggle_caps_lock();
    // RuntimeError "Unknown keyboard layout" for a name the layouts lack; a failed rebuild
    // leaves the layout and the keys as they were.
    void switch_keyboard_layout(const std::string& layout);
    void press_special_combination(const std::vector<std::string>& keys);

    // The Button of `key` in the layout in use, as the rules of the key entries build it.
    ButtonPtr create_button(const std::string& key) const;
    // The nearest key of a fingertip at fractions (x, y) of the frame: column first, then row.
    // No button while the layout has no keys.
    std::pair<Centre, ButtonPtr> get_closest_key(double x, double y) const;
    // The entry of the ascending, non-empty `lst` nearest to `num`; a tie goes to the lower.
    static double find_closest_value(double num, const std::vector<double>& lst);
    // All four edges count as inside.
    static bool check_if_inside_button_boundary(const Centre& position, const Button& button);

    bool caps_lock() const { return caps_lock_; }
    const KeyboardLoader& keyboard_loader() const { return loader_; }
    // The keys of the layout in use, in the order the display draws them.
    const ButtonList& buttons() const { return button_list_; }
    // The key filed under a centre, or null.
    ButtonPtr button_at(const Centre& centre) const;
    const std::vector<double>& button_x_coords() const { return button_x_coords_; }
    const std::map<double, std::vector<double>>& button_y_coords() const {
        return button_y_coords_;
    }
    // KeyError for an unknown hand type; a default state for a gesture not seen yet.
    FingerState finger(const std::string& hand, const std::string& gesture) const;

  private:
    using HandRecord = std::map<std::string, FingerState, std::less<>>;
    struct Layout {
        std::map<Centre, ButtonPtr> buttons;
        ButtonList button_list;  // first position of each centre, the later key of a centre
        std::vector<double> x_coords;
        std::map<double, std::vector<double>> y_coords;
    };

    void initialise_hands();
    HandRecord& hand_record(const std::string& hand);
    const HandRecord& hand_record(const std::string& hand) const;
    // Builds every key of `keys` before anything is replaced.
    Layout build_layout(const std::string& layout_name, const std::vector<std::string>& keys,
                        bool caps_lock) const;
    void update_buttons(Layout layout);
    ButtonPtr create_button(const std::string& key, const std::string& layout_name,
                            bool caps_lock) const;
    // The key actions, in one table that building a key and pressing it both read.
    struct KeyAction;
    static const std::vector<KeyAction>& key_actions();
    // The row of `action`, after checking, naming `key`, that it is [name, arguments] the row
    // can run.
    const KeyAction& checked_action(const nlohmann::ordered_json& action,
                                    const std::string& key) const;
    void run_action(const Button& button);
    void check_clicks(FingerState& finger, ButtonSet& pressed_keys,
                      std::vector<ButtonPtr>& keys_to_click) const;
    void click_buttons(const std::vector<ButtonPtr>& buttons);

    std::shared_ptr<HandlerView> view_;
    std::shared_ptr<keyboard::Keyboard> kb_;
    // The dictation that "speech_to_text" switches on and off.
    std::shared_ptr<transcription::Transcriber> ulvo_;
    std::shared_ptr<platform::SystemInput> system_;
    int width_ = 0;
    int height_ = 0;
    bool caps_lock_ = false;
    KeyboardLoader loader_;
    std::map<Centre, ButtonPtr> buttons_;
    ButtonList button_list_;
    std::vector<double> button_x_coords_;
    std::map<double, std::vector<double>> button_y_coords_;
    std::array<std::pair<std::string, HandRecord>, 2> hands_;
};

}  // namespace vantor
