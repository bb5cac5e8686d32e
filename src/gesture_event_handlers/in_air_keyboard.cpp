/*
 * Turns the fingertip positions of each frame into key presses on a keyboard drawn over the
 * preview. The constructor reads the frame size, seeds the finger records of both hands and builds
 * the start layout. build_layout makes each key name into a Button through create_button, which
 * checks the key's action against the key_actions table, and update_buttons then swaps the result
 * in. click and release set a finger's key_activate and time_held. key_selection finds the nearest
 * key of each tip, asks check_clicks which keys a tap or a hold sends, draws the keyboard, and
 * only then sends those keys through click_buttons. Caps lock and layout switches build the whole
 * new layout before any state changes.
 */
#include "gesture_event_handlers/in_air_keyboard.hpp"

#include <algorithm>
#include <iostream>

#include "core/errors.hpp"

namespace vantor {

namespace air_keyboard_detail {

using Json = nlohmann::ordered_json;

// The two hand names, in the order hands_ keeps them. hand_record accepts no others.
const char* const kHandTypes[] = {"dom_hand", "off_hand"};
// The name under which the keyboard is both drawn and cleared in the view.
const char* const kElement = "in_air_keyboard_element";

// One UTF-8 character: one lead byte and its continuation bytes.
bool one_character(const std::string& text) {
    // An empty text, or one that starts with a continuation byte (top bits 10), is not a
    // character.
    if (text.empty() || (static_cast<unsigned char>(text[0]) & 0xC0) == 0x80) return false;
    // Counts the bytes that are not continuation bytes. The two bytes of "é" give one lead byte
    // and pass; "ab" gives two and fails.
    return std::count_if(text.begin(), text.end(), [](char c) {
               return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
           }) == 1;
}

// The upper case of the ASCII letters; other characters stay as written.
std::string upper_ascii(std::string text) {
    for (char& c : text) {
        // Only a to z change. The bytes of multibyte UTF-8 characters never fall in this range, so
        // they are kept intact.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The kinds of key-action arguments.
enum class ArgKind {
    text,
    key_names,  // a list of special-key names and single characters
};

// The one argument of an action that takes a text.
std::string text_argument(const Json& args) { return args[0].get<std::string>(); }

// Throws, naming `key`, unless `arg` is of the kind `action` takes.
void check_argument_kind(ArgKind kind, const Json& arg, const std::string& action,
                         const std::string& key) {
    // A text action needs only a string here; the row's own check looks at the value afterwards.
    if (kind == ArgKind::text) {
        if (!arg.is_string()) key_entry_error(key, action + " takes a text");
        return;
    }
    // An empty list passes. Each element must be either one character or a name that
    // keyboard::find_special_key knows; a single "c" passes as one character.
    if (!arg.is_array()) key_entry_error(key, action + " takes a list of key names");
    for (const auto& element : arg) {
        if (!element.is_string()) key_entry_error(key, action + " takes key names");
        const auto text = element.get<std::string>();
        // A string that is neither is a ValueError, while a value of the wrong kind goes through
        // key_entry_error.
        if (!one_character(text) && !keyboard::find_special_key(text)) {
            throw ValueError(std::vector<std::string>{
                "Key \"", key, "\": not a special key name nor one character: ", text});
        }
    }
}

}  // namespace air_keyboard_detail

namespace akd = air_keyboard_detail;

// One key action: its name, the kinds of its arguments (one entry each), a check of the
// argument values beyond their kinds (null for none) and the operation.
struct InAirKeyboard::KeyAction {
    const char* name;
    // Holds one entry per argument, and checked_action demands exactly this many arguments.
    std::vector<akd::ArgKind> kinds;
    // Runs after the kinds are checked, so it may read args[0] as a string.
    void (*check)(const InAirKeyboard& keyboard, const akd::Json& args, const std::string& key);
    // Runs only on arguments that checked_action has just passed.
    void (*run)(InAirKeyboard& keyboard, const akd::Json& args);
};

const std::vector<InAirKeyboard::KeyAction>& InAirKeyboard::key_actions() {
    using akd::ArgKind;
    using akd::Json;
    // A function-local static, built on the first call. Building and pressing keys both read it,
    // so a key accepted at build time is dispatched by the same row.
    static const std::vector<KeyAction> table = {
        {"link",
         {ArgKind::text},
         [](const InAirKeyboard&, const Json& args, const std::string& key) {
             // Applies the same test open_link repeats, so a bad address fails when the key is
             // built rather than when it is pressed.
             if (platform::is_web_url(akd::text_argument(args))) return;
             throw ValueError(std::vector<std::string>{
                 "Key \"", key, "\": the link is not an http or https address with a host: ",
                 akd::text_argument(args)});
         },
         [](InAirKeyboard& k, const Json& args) { k.open_link(akd::text_argument(args)); }},
        {"speech_to_text", {}, nullptr, [](InAirKeyboard& k, const Json&) { k.speech_to_text(); }},
        {"press_special",
         {ArgKind::text},
         [](const InAirKeyboard&, const Json& args, const std::string& key) {
             if (keyboard::find_special_key(akd::text_argument(args))) return;
             throw KeyError(std::vector<std::string>{
                 "Key \"", key, "\": not a special key: ", akd::text_argument(args)});
         },
         [](InAirKeyboard& k, const Json& args) { k.press_special_key(akd::text_argument(args)); }},
        {"toggle_caps_lock",
         {},
         nullptr,
         [](InAirKeyboard& k, const Json&) { k.toggle_caps_lock(); }},
        {"switch_layout",
         {ArgKind::text},
         [](const InAirKeyboard& k, const Json& args, const std::string& key) {
             // Checked against the loader's layouts when the key is built. switch_keyboard_layout
             // looks the name up again when the key is pressed.
             if (k.loader_.find_layout(akd::text_argument(args))) return;
             throw KeyError(std::vector<std::string>{"Key \"", key, "\": no layout named ",
                                                     akd::text_argument(args)});
         },
         [](InAirKeyboard& k, const Json& args) {
             k.switch_keyboard_layout(akd::text_argument(args));
         }},
        {"press_special_combination",
         {ArgKind::key_names},
         nullptr,
         [](InAirKeyboard& k, const Json& args) {
             // The kind check has already shown that every element is a string, so this conversion
             // cannot fail on kind.
             k.press_special_combination(args[0].get<std::vector<std::string>>());
         }},
    };
    return table;
}

// ---- InAirKeyboard ----

InAirKeyboard::InAirKeyboard(std::shared_ptr<HandlerView> view,
                             std::shared_ptr<keyboard::Keyboard> keyboard,
                             std::shared_ptr<transcription::Transcriber> ulvo,
                             std::shared_ptr<platform::SystemInput> system)
    : view_(std::move(view)),
      kb_(std::move(keyboard)),
      ulvo_(std::move(ulvo)),
      system_(std::move(system)) {
    // view_ and kb_ are used without a null test on every frame and every plain key. ulvo_ and
    // system_ may be null and are tested where they are used.
    if (!view_ || !kb_) throw ValueError("The in-air keyboard needs a view and a key output");
    // The frame size comes height first. width_ and height_ scale the tip fractions in
    // get_closest_key.
    const auto [height, width] = view_->get_frame_size();
    width_ = width;
    height_ = height;
    // dom_hand first, then off_hand. hand_record searches this array by name.
    hands_ = {{{akd::kHandTypes[0], {}}, {akd::kHandTypes[1], {}}}};
    initialise_hands();
    // Builds the start layout with caps lock off. A bad key entry throws here and fails
    // construction.
    update_buttons(build_layout(loader_.current_keyboard_layout_name,
                                loader_.current_keyboard_layout, caps_lock_));
}

void InAirKeyboard::initialise_hands() {
    for (auto& [type, record] : hands_) {
        record.clear();
        // Each key is the landmark name with gesture_type appended, the same shape key_selection
        // derives from a tip name.
        for (const auto& finger : loader_.landmarks) record[finger + loader_.gesture_type] = {};
    }
}

InAirKeyboard::HandRecord& InAirKeyboard::hand_record(const std::string& hand) {
    // Reuses the const lookup. The cast is sound because *this is not const in this overload.
    return const_cast<HandRecord&>(std::as_const(*this).hand_record(hand));
}

const InAirKeyboard::HandRecord& InAirKeyboard::hand_record(const std::string& hand) const {
    for (const auto& [type, record] : hands_) {
        if (type == hand) return record;
    }
    // Any name other than the two in hands_ is refused.
    throw KeyError(std::vector<std::string>{"Unknown hand type: ", hand});
}

InAirKeyboard::FingerState InAirKeyboard::finger(const std::string& hand,
                                                 const std::string& gesture) const {
    const auto& record = hand_record(hand);
    const auto it = record.find(gesture);
    // Returns a copy. A missing gesture gives the defaults (not pressed, not active, time_held 0)
    // without adding an entry.
    return it == record.end() ? FingerState{} : it->second;
}

void InAirKeyboard::click(const std::string& hand, const std::string& gesture, double time_held) {
    // operator[] adds an unseen gesture, so click also works for names that the landmark list
    // lacks.
    auto& f = hand_record(hand)[gesture];
    f.key_activate = true;
    f.time_held = time_held;
}

void InAirKeyboard::release(const std::string& hand, const std::string& gesture) {
    auto& f = hand_record(hand)[gesture];
    f.key_activate = false;
    // Sets nullopt rather than 0, though check_clicks reads both as 0.
    f.time_held = std::nullopt;
}

void InAirKeyboard::clear_keyboard_keys() {
    // Draws the element with no keys and no highlights.
    view_->update_display_element(akd::kElement, DisplayArgs{{"buttons", ButtonList{}},
                                                             {"hovered_keys", ButtonSet{}},
                                                             {"clicked_keys", ButtonSet{}}});
    kb_->release_latched();
}

// ---- Building the keys ----

const InAirKeyboard::KeyAction& InAirKeyboard::checked_action(const akd::Json& action,
                                                              const std::string& key) const {
    // Accepts exactly two items, a string name and an argument array, for example
    // ["switch_layout", ["<layout name>"]].
    if (!action.is_array() || action.size() != 2 || !action[0].is_string() ||
        !action[1].is_array()) {
        key_entry_error(key, "\"action\" must be [action name, [arguments]]");
    }
    const auto name = action[0].get<std::string>();
    const auto& args = action[1];
    const auto& table = key_actions();
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const KeyAction& a) { return name == a.name; });
    // An unknown name is a KeyError; a wrong count or kind goes through key_entry_error.
    if (row == table.end()) {
        throw KeyError(std::vector<std::string>{"Key \"", key, "\": unknown action ", name});
    }
    // The count is checked first so that the kind checks and the row's check can index args
    // freely. "speech_to_text" given one argument fails here.
    if (args.size() != row->kinds.size()) {
        key_entry_error(key, "action " + name + " takes " + std::to_string(row->kinds.size()) +
                                 " arguments, got " + std::to_string(args.size()));
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        akd::check_argument_kind(row->kinds[i], args[i], "action " + name, key);
    }
    // The value checks run last, once the shape, count and kinds are known to be right.
    if (row->check) row->check(*this, args, key);
    return *row;
}

InAirKeyboard::ButtonPtr InAirKeyboard::create_button(const std::string& key) const {
    // Builds against the layout and caps lock state in use.
    return create_button(key, loader_.current_keyboard_layout_name, caps_lock_);
}

InAirKeyboard::ButtonPtr InAirKeyboard::create_button(const std::string& key,
                                                      const std::string& layout_name,
                                                      bool caps_lock) const {
    const akd::Json& entry = loader_.key_entry(key, layout_name);
    akd::Json action;
    // A key without "action" keeps a null action and is a plain key that types its text.
    if (const auto a = entry.find("action"); a != entry.end()) action = *a;
    // The returned row is discarded; the call is there only to throw on a bad action at build
    // time.
    if (!action.is_null()) checked_action(action, key);
    // Caps lock upper-cases only plain keys. With caps lock on, "a" becomes "A", while action keys
    // keep their text as written.
    const std::string text = caps_lock && action.is_null() ? akd::upper_ascii(key) : key;
    const KeyPlacement p = loader_.placement(entry, key);
    return std::make_shared<Button>(text, p.x, p.y, p.width, p.height, p.font_size,
                                    cv::Scalar(p.bg_colour[0], p.bg_colour[1], p.bg_colour[2]),
                                    action);
}

InAirKeyboard::Layout InAirKeyboard::build_layout(const std::string& layout_name,
                                                  const std::vector<std::string>& keys,
                                                  bool caps_lock) const {
    Layout layout;
    std::vector<Centre> order;  // first position of each centre
    for (const auto& key : keys) {
        auto button = create_button(key, layout_name, caps_lock);
        // The centre is computed in reals, so a key at x 10 with width 25 has centre x 22.5.
        const Centre centre{button->x + button->width / 2.0, button->y + button->height / 2.0};
        // When two keys share a centre, the later one replaces the earlier in buttons. order keeps
        // the first position, so button_list draws the later key where the first one stood.
        if (!layout.buttons.contains(centre)) order.push_back(centre);
        layout.buttons[centre] = std::move(button);
        // Every key pushes its x, duplicates included, and the y lists may also repeat.
        // find_closest_value returns a correct value despite the repeats.
        layout.x_coords.push_back(centre.first);
        layout.y_coords[centre.first].push_back(centre.second);
    }
    // Sorted because find_closest_value uses lower_bound.
    std::sort(layout.x_coords.begin(), layout.x_coords.end());
    for (auto& [x, ys] : layout.y_coords) std::sort(ys.begin(), ys.end());
    layout.button_list.reserve(order.size());
    // at() returns the key that survived at each centre.
    for (const auto& centre : order) layout.button_list.push_back(layout.buttons.at(centre));
    // Nothing on *this has changed yet, so a throw anywhere above leaves the keyboard as it was.
    return layout;
}

void InAirKeyboard::update_buttons(Layout layout) {
    // All four members are replaced together, so the map, the list and both coordinate indexes
    // describe the same keys.
    buttons_ = std::move(layout.buttons);
    button_list_ = std::move(layout.button_list);
    button_x_coords_ = std::move(layout.x_coords);
    button_y_coords_ = std::move(layout.y_coords);
}

InAirKeyboard::ButtonPtr InAirKeyboard::button_at(const Centre& centre) const {
    const auto it = buttons_.find(centre);
    return it == buttons_.end() ? nullptr : it->second;
}

// ---- Finding keys ----

double InAirKeyboard::find_closest_value(double num, const std::vector<double>& lst) {
    if (lst.empty()) throw ValueError("find_closest_value needs at least one value");
    // lower_bound finds the first entry not below num. With lst {10, 30}: num 20 gives i 1, and
    // since 20-10 <= 30-20 the tie goes to 10; num 25 gives 30.
    const auto i =
        static_cast<std::size_t>(std::lower_bound(lst.begin(), lst.end(), num) - lst.begin());
    // A num below the first entry or beyond the last one clamps to that end.
    if (i == 0) return lst.front();
    if (i == lst.size()) return lst.back();
    const double prev = lst[i - 1];
    const double next = lst[i];
    return num - prev <= next - num ? prev : next;
}

std::pair<InAirKeyboard::Centre, InAirKeyboard::ButtonPtr> InAirKeyboard::get_closest_key(
    double x, double y) const {
    // Scales the fractions to pixels: x 0.5 on a width of 640 gives 320.
    const Centre position{x * width_, y * height_};
    if (button_x_coords_.empty()) return {position, nullptr};
    // Column first: the nearest x among all key centres, then the nearest row within that column
    // only. The result may not be the nearest key overall, so callers check that the tip is inside
    // it.
    const double cx = find_closest_value(position.first, button_x_coords_);
    // at() cannot miss, because every x in button_x_coords_ was also filed in button_y_coords_.
    const double cy = find_closest_value(position.second, button_y_coords_.at(cx));
    return {position, button_at({cx, cy})};
}

bool InAirKeyboard::check_if_inside_button_boundary(const Centre& position, const Button& button) {
    // In reals: x + width may not fit an int.
    const double left = button.x;
    const double top = button.y;
    const double right = left + button.width;
    const double bottom = top + button.height;
    return left <= position.first && position.first <= right && top <= position.second &&
           position.second <= bottom;
}

// ---- One frame ----

void InAirKeyboard::key_selection(const ValueDict& landmarks) {
    struct Tip {
        double x;
        double y;
        const std::string* name;
    };
    // Everything is checked before any record changes.
    std::vector<std::pair<HandRecord*, std::vector<Tip>>> hands;
    hands.reserve(landmarks.size());
    for (const auto& [hand, tips] : landmarks) {
        // An unknown hand throws a KeyError here, before any record is touched.
        HandRecord& record = hand_record(hand);
        if (!tips.is_list()) {
            throw TypeError(std::vector<std::string>{
                "InAirKeyboard.key_selection: the fingertips of ", hand, " must be a list"});
        }
        std::vector<Tip> parsed;
        parsed.reserve(tips.as_list().size());
        for (const auto& tip : tips.as_list()) {
            const bool triple = tip.is_list() && tip.as_list().size() == 3 &&
                                tip.as_list()[0].is_number() && tip.as_list()[1].is_number() &&
                                tip.as_list()[2].is_string();
            if (!triple) {
                throw TypeError(
                    std::vector<std::string>{"InAirKeyboard.key_selection: a fingertip of ", hand,
                                             " must be [x, y, landmark name]"});
            }
            const auto& t = tip.as_list();
            // Keeps a pointer into the landmark list, which outlives this call.
            parsed.push_back({t[0].as_number(), t[1].as_number(), &t[2].as_string()});
        }
        hands.emplace_back(&record, std::move(parsed));
    }

    ButtonSet hovered_keys;
    ButtonSet clicked_keys;
    std::vector<ButtonPtr> keys_to_click;
    std::string gesture;
    // Hands are read in map order and tips in list order, which fixes the order in which keys are
    // sent.
    for (auto& [record, tips] : hands) {
        for (const Tip& tip : tips) {
            const auto [position, button] = get_closest_key(tip.x, tip.y);
            // A tip outside its nearest key neither hovers nor clicks.
            if (!button || !check_if_inside_button_boundary(position, *button)) continue;
            // The finger's click gesture: the tip name without "_tip", then the gesture type.
            const auto& name = *tip.name;
            // Drops the last four characters, so "x_tip" gives "x". A name shorter than four
            // characters gives an empty string instead of running out of range.
            gesture.assign(name, 0, name.size() >= 4 ? name.size() - 4 : 0);
            gesture += loader_.gesture_type;
            auto it = record->find(gesture);
            // An unseen gesture gets a fresh default state.
            if (it == record->end()) it = record->emplace(gesture, FingerState{}).first;
            FingerState& finger = it->second;
            hovered_keys.insert(button);
            // While the click gesture is active, last_key stays fixed, so the click acts on the
            // key hovered before it began. Otherwise hovering updates last_key and resets pressed
            // for the next click.
            if (finger.key_activate) {
                check_clicks(finger, clicked_keys, keys_to_click);
            } else {
                finger.last_key = button;
                finger.pressed = false;
            }
        }
    }
    // Drawn before any key is sent, so an action that rebuilds the layout first shows in the next
    // frame's drawing.
    view_->update_display_element(akd::kElement,
                                  DisplayArgs{{"buttons", button_list_},
                                              {"hovered_keys", std::move(hovered_keys)},
                                              {"clicked_keys", std::move(clicked_keys)}});
    click_buttons(keys_to_click);
}

void InAirKeyboard::check_clicks(FingerState& finger, ButtonSet& pressed_keys,
                                 std::vector<ButtonPtr>& keys_to_click) const {
    // A missing time counts as 0, as it is after release.
    const double t = finger.time_held.value_or(0.0);
    const bool single_tap = loader_.single_tap_min <= t && t <= loader_.single_tap_max;
    // Times above the tap window but below hold_min_duration send nothing. With a tap window of
    // 0.1 to 0.3 and a hold minimum of 0.5, a time of 0.4 does nothing.
    if (!single_tap && t < loader_.hold_min_duration) return;
    const ButtonPtr& last = finger.last_key;
    // Matches by pointer, so two fingers on the same key in one frame send it only once.
    const auto send = [&keys_to_click](const ButtonPtr& b) {
        if (std::find(keys_to_click.begin(), keys_to_click.end(), b) == keys_to_click.end()) {
            keys_to_click.push_back(b);
        }
    };
    if (single_tap) {
        // pressed makes a tap send once per click; it resets only when the finger hovers without
        // clicking.
        if (!finger.pressed) {
            finger.pressed = true;
            if (last) send(last);
        }
        // The key shows as clicked on every frame while the time is inside the tap window.
        if (last) pressed_keys.insert(last);
        return;
    }
    // Held: the key that repeats is the one the click was begun on, so it is the one tested.
    if (last && (last->action.is_null() || loader_.holdable_special_keys.contains(last->text))) {
        send(last);
        pressed_keys.insert(last);
    }
}

void InAirKeyboard::click_buttons(const std::vector<ButtonPtr>& buttons) {
    for (const auto& button : buttons) {
        // A null entry is skipped.
        if (!button) continue;
        if (button->action.is_null()) {
            // Types the key's text, which is already upper case if the key was built under caps
            // lock.
            kb_->press(button->text);
        } else {
            run_action(*button);
        }
    }
}

// Checks the action again before running it, so a failed check throws in the frame that pressed
// the key instead of running with unchecked arguments.
void InAirKeyboard::run_action(const Button& button) {
    // A key of an earlier build was checked against the layouts of that time.
    checked_action(button.action, button.text).run(*this, button.action[1]);
}

// ---- The actions ----

void InAirKeyboard::open_link(const std::string& link) {
    std::string reason;
    // The refusals are tried in order and only the first reason is printed. Only a successful open
    // returns without printing.
    if (!system_) {
        reason = "no system input to open it with";
    } else if (!platform::is_web_url(link)) {
        reason = "only http and https addresses with a host are opened";
    } else if (!system_->open_url(link)) {
        reason = system_->last_error();
    } else {
        return;
    }
    std::cout << "Could not open the link " << link << ": " << reason << std::endl;
}

void InAirKeyboard::speech_to_text() {
    // With no transcriber, a message is printed and nothing else happens.
    if (!ulvo_) {
        std::cout << "Dictation is not available" << std::endl;
        return;
    }
    // Toggles the dictation: stops it if running, otherwise starts it.
    if (ulvo_->is_running()) {
        ulvo_->stop_transcribe();
    } else {
        ulvo_->start_transcribe();
    }
}

void InAirKeyboard::press_special_key(const std::string& key) {
    const auto special = keyboard::find_special_key(key);
    // The name is checked again here because the method is public and can be called without the
    // build-time check.
    if (!special) throw KeyError(std::vector<std::string>{"Unknown special key: ", key});
    kb_->press(*special);
}

void InAirKeyboard::toggle_caps_lock() {
    // Builds with caps lock flipped first; caps_lock_ changes only after the build succeeds.
    auto layout = build_layout(loader_.current_keyboard_layout_name,
                               loader_.current_keyboard_layout, !caps_lock_);
    caps_lock_ = !caps_lock_;
    update_buttons(std::move(layout));
}

void InAirKeyboard::switch_keyboard_layout(const std::string& layout) {
    const auto* keys = loader_.find_layout(layout);
    // find_layout gives null for an unknown name.
    if (!keys) throw RuntimeError("Unknown keyboard layout");
    // Builds before the loader's current layout and name change, so a throw leaves both untouched.
    auto built = build_layout(layout, *keys, caps_lock_);
    loader_.current_keyboard_layout = *keys;
    loader_.current_keyboard_layout_name = layout;
    update_buttons(std::move(built));
}

void InAirKeyboard::press_special_combination(const std::vector<std::string>& keys) {
    // Passes the list of names on as given.
    kb_->key_combination(keys);
}

}  // namespace vantor
