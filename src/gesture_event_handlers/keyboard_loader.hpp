#pragma once
// The data the in-air keyboard runs on: the layouts and key entries of in_air_keyboard.json and
// the thresholds and key defaults of "events/keyboard/" in config.json, read once when the
// keyboard is built, and the rules that turn a key entry's placement into a key's.

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vantor {

// Where a key is and how it looks, as its entry and the configured defaults give it.
struct KeyPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double font_size = 0;
    std::array<int, 3> bg_colour{};  // blue, green, red
};

// Everything the in-air keyboard reads from config.json and in_air_keyboard.json, read once.
class KeyboardLoader {
  public:
    // load_from_config(), then load_fron_in_air_keyboard(). KeyError "JSON path does not exist"
    // for a missing setting or member, TypeError for a value of the wrong kind, ValueError for
    // an empty "layouts".
    KeyboardLoader();

    void load_from_config();
    // Reads in_air_keyboard.json ("fron": from).
    void load_fron_in_air_keyboard();

    double single_tap_min = 0;
    double single_tap_max = 0;
    double hold_min_duration = 0;
    double default_key_font_size = 0;
    int default_key_width = 0;
    int default_key_height = 0;
    std::array<int, 3> default_key_bg_colour{};  // blue, green, red
    std::string gesture_type;                    // "_" and the configured click gesture type
    std::vector<std::string> landmarks;          // finger names
    // Layout name -> key texts, in file order; the first is the start layout.
    std::vector<std::pair<std::string, std::vector<std::string>>> keyboard_layouts;
    std::unordered_set<std::string> holdable_special_keys;
    std::vector<std::string> current_keyboard_layout;
    // The name of the layout in use (for messages).
    std::string current_keyboard_layout_name;
    nlohmann::ordered_json all_keys;  // key text -> key entry

    // The key texts of the named layout, or null.
    const std::vector<std::string>* find_layout(const std::string& name) const;
    // The entry of `key` under "keys": KeyError naming the key and `layout_name` when "keys"
    // lacks it, TypeError naming the key when it is not an object.
    const nlohmann::ordered_json& key_entry(const std::string& key,
                                            const std::string& layout_name) const;
    // The placement of `key` from its entry: "x" and "y" are required whole numbers (KeyError
    // when absent); "width", "height", "font_size" and "bg_colour" are checked by kind when
    // present, else the defaults. A member of the wrong kind is a TypeError: "Unknown key "
    // and the member for those four, naming the key for the others; a size that does not fit
    // is a ValueError.
    KeyPlacement placement(const nlohmann::ordered_json& entry, const std::string& key) const;
};

// TypeError "Key "<key>": <what>", for a key entry that is wrong.
[[noreturn]] void key_entry_error(const std::string& key, const std::string& what);

}  // namespace vantor
