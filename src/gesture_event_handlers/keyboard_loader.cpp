/*
 * Loads the in-air keyboard's numeric, colour and text settings and its layout data, and turns a
 * key's JSON entry into a placement. The constructor reads the configuration first and then the
 * layout file; placement() falls back on the configured defaults for any size, font or colour an
 * entry leaves out. All sections of the layout file are checked before any member is replaced, so
 * a bad file leaves the earlier values in place. Malformed values raise TypeError, ValueError or
 * KeyError, and the message names the offending key or layout.
 */
#include "gesture_event_handlers/keyboard_loader.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/errors.hpp"
#include "tools/json_editors/in_air_keyboard_editor.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace keyboard_loader_detail {

using Json = nlohmann::ordered_json;

// A JSON whole number that fits an int.
std::optional<int> json_int(const Json& v) {
    // Unsigned values are read as unsigned first, because they may exceed the int64 range; e.g.
    // 3000000000 fits neither check and is refused.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(u);
    }
    // Floats fail this test, so 12.0 is refused even though its value is whole.
    if (!v.is_number_integer()) return std::nullopt;
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(i);
}

[[noreturn]] void unknown_key(const char* member) {
    // Always throws, which lets callers treat the call as ending their branch.
    throw TypeError(std::vector<std::string>{"Unknown key ", member});
}

}  // namespace keyboard_loader_detail

using keyboard_loader_detail::Json;

void key_entry_error(const std::string& key, const std::string& what) {
    // Always throws a TypeError whose message names the key.
    throw TypeError(std::vector<std::string>{"Key \"", key, "\": ", what});
}

KeyboardLoader::KeyboardLoader() {
    load_from_config();
    load_fron_in_air_keyboard();
}

void KeyboardLoader::load_from_config() {
    single_tap_min = settings::number("events/keyboard/single_tap_min_bound");
    single_tap_max = settings::number("events/keyboard/single_tap_max_bound");
    hold_min_duration = settings::number("events/keyboard/hold_press_min_duration");
    default_key_font_size = settings::number("events/keyboard/default_key_font_size");
    default_key_width = settings::integer("events/keyboard/default_key_width");
    default_key_height = settings::integer("events/keyboard/default_key_height");
    default_key_bg_colour = settings::colour("events/keyboard/default_key_bg_colour");
    // Appended, not `"_" + text`: GCC 12 at -O3 misreads the length of that insert at the front
    // and rejects it with a stringop-overflow warning.
    gesture_type = "_";
    // The setting's text gets a leading underscore, so "tap" becomes "_tap".
    gesture_type += settings::text("events/keyboard/gesture_type");
    landmarks = settings::text_list("events/keyboard/landmarks");
}

void KeyboardLoader::load_fron_in_air_keyboard() {
    const InAirKeyboardEditor editor;
    const Json layouts = editor.get_data("layouts");
    const Json holdable = editor.get_data("holdable_special_keys");
    Json keys = editor.get_data("keys");

    if (!layouts.is_object()) {
        throw TypeError(
            "in_air_keyboard.json: \"layouts\" must map layout names to lists of key texts");
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> read_layouts;
    // Layouts keep the file's member order, since ordered_json iterates in insertion order.
    for (const auto& [name, texts] : layouts.items()) {
        const bool texts_only =
            texts.is_array() &&
            std::all_of(texts.begin(), texts.end(), [](const Json& t) { return t.is_string(); });
        if (!texts_only) {
            throw TypeError(std::vector<std::string>{"in_air_keyboard.json: layout \"", name,
                                                     "\" must be a list of key texts"});
        }
        read_layouts.emplace_back(name, texts.get<std::vector<std::string>>());
    }
    // An empty layouts object would leave no first layout to select below, so it is refused.
    if (read_layouts.empty()) {
        throw ValueError(
            "in_air_keyboard.json: \"layouts\" holds no layout, so there is no keyboard to show");
    }
    const bool holdable_texts =
        holdable.is_array() &&
        std::all_of(holdable.begin(), holdable.end(), [](const Json& t) { return t.is_string(); });
    if (!holdable_texts) {
        throw TypeError("in_air_keyboard.json: \"holdable_special_keys\" must be a list of texts");
    }
    if (!keys.is_object()) {
        throw TypeError("in_air_keyboard.json: \"keys\" must map key texts to key entries");
    }

    // Reached only after every check has passed; from here the members are replaced.
    keyboard_layouts = std::move(read_layouts);
    holdable_special_keys.clear();
    for (const auto& t : holdable) holdable_special_keys.insert(t.get<std::string>());
    // The first layout in file order becomes the current one.
    current_keyboard_layout_name = keyboard_layouts.front().first;
    current_keyboard_layout = keyboard_layouts.front().second;
    all_keys = std::move(keys);
}

const std::vector<std::string>* KeyboardLoader::find_layout(const std::string& name) const {
    for (const auto& [n, keys] : keyboard_layouts) {
        if (n == name) return &keys;
    }
    return nullptr;
}

const Json& KeyboardLoader::key_entry(const std::string& key,
                                      const std::string& layout_name) const {
    const auto it = all_keys.find(key);
    if (it == all_keys.end()) {
        throw KeyError(std::vector<std::string>{"Key \"", key, "\" of layout \"", layout_name,
                                                "\" has no entry under \"keys\""});
    }
    // A missing key raises KeyError naming both the key and its layout, while an entry that is not
    // an object raises TypeError.
    if (!it->is_object()) key_entry_error(key, "the key entry must be an object");
    return *it;
}

KeyPlacement KeyboardLoader::placement(const Json& entry, const std::string& key) const {
    using keyboard_loader_detail::json_int;
    using keyboard_loader_detail::unknown_key;
    KeyPlacement p;
    const auto coordinate = [&](const char* name) {
        const auto m = entry.find(name);
        if (m == entry.end()) {
            throw KeyError(std::vector<std::string>{"Key \"", key, "\" has no \"", name, "\""});
        }
        const auto value = json_int(*m);
        if (!value) key_entry_error(key, std::string("\"") + name + "\" must be a whole number");
        return *value;
    };
    // x and y are required: a missing one raises KeyError, and a value that is not a whole number
    // within int raises TypeError.
    p.x = coordinate("x");
    p.y = coordinate("y");

    const auto size = [&](const char* name, int fallback) {
        const auto m = entry.find(name);
        if (m == entry.end()) return fallback;
        // A present width or height of the wrong type raises the "Unknown key" TypeError, and an
        // integer outside int raises ValueError; an absent one takes the configured default.
        if (!m->is_number_integer()) unknown_key(name);
        const auto value = json_int(*m);
        if (!value) {
            throw ValueError(
                std::vector<std::string>{"Key \"", key, "\": \"", name, "\" is out of range"});
        }
        return *value;
    };
    p.width = size("width", default_key_width);
    p.height = size("height", default_key_height);

    p.font_size = default_key_font_size;
    if (const auto m = entry.find("font_size"); m != entry.end()) {
        // Only a JSON float is accepted, so a font_size written as 12 is refused while 12.0 is
        // taken.
        if (!m->is_number_float()) unknown_key("font_size");
        p.font_size = m->get<double>();
    }

    p.bg_colour = default_key_bg_colour;
    if (const auto m = entry.find("bg_colour"); m != entry.end()) {
        if (!m->is_array()) unknown_key("bg_colour");
        const char* const wrong = "\"bg_colour\" must be three whole numbers 0 to 255";
        // The array must hold exactly three entries, each a whole number from 0 to 255, or
        // TypeError is raised.
        if (m->size() != 3) key_entry_error(key, wrong);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto c = json_int((*m)[i]);
            if (!c || *c < 0 || *c > 255) key_entry_error(key, wrong);
            p.bg_colour[i] = *c;
        }
    }
    return p;
}

}  // namespace vantor
