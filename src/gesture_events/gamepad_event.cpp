/*
 * Turns body-target gestures into gamepad key triggers. Each update may first run a
 * hold-after-release step. It then runs trigger, held and release passes over the records of
 * gesture_order_, firing key lists drawn from walking_keys_, button_keys_ and the keys copied into
 * records_. The most-derived constructor calls set_extremity_keys_ once the records exist, because
 * the base version looks gestures up in records_. Mode 1 keeps one walking key in current_key_
 * that walking targets switch, Mode 2 keeps the base behaviour, and Mode 3 maps every target but
 * up_walking_extremity as a button under a fixed walking key.
 */
#include "gesture_events/gamepad_event.hpp"

#include <iostream>

#include "core/clock.hpp"
#include "core/errors.hpp"
#include "gesture_events/event_args.hpp"

namespace vantor {

namespace {

constexpr const char* kGamepadWalkingKeys = "events/gamepad_mode_keys/walking_extremities";
constexpr const char* kGamepadButtonKeys = "events/gamepad_mode_keys/button_extremities";

// Each trigger with the argument counts it may be fired with; the extremity triggers take a third
// argument only when the target has a button key.
TriggerForms gamepad_trigger_forms() {
    return {{"set_displays", {1}}, {"walking_triggered", {2}}, {"extremity_triggered", {2, 3}},
            {"held", {1}},         {"walking_released", {1}},  {"extremity_released", {2, 3}},
            {"clear", {0}}};
}

// Gesture order for Modes 1 and 2; each pass visits records in this order, walking states first.
const std::vector<std::string>& gamepad_gestures_full() {
    static const std::vector<std::string> gestures = {
        "walking_left_state",      "walking_right_state",    "left_walking_extremity",
        "right_walking_extremity", "up_walking_extremity",   "down_walking_extremity",
        "down_button_extremity",   "right_button_extremity", "up_button_extremity",
        "left_button_extremity",   "start_key_extremity",    "quit_key_extremity"};
    return gestures;
}

std::vector<std::string> gamepad_gestures_without_up_walking() {
    auto gestures = gamepad_gestures_full();
    std::erase(gestures, "up_walking_extremity");
    return gestures;
}

const std::vector<std::string>& gamepad_circles_full() {
    static const std::vector<std::string> circles = {
        "left_walking", "right_walking", "up_walking", "down_walking", "down_button",
        "right_button", "left_button",   "up_button",  "start_key",    "quit_key"};
    return circles;
}

std::vector<std::string> gamepad_circles_without_up_walking() {
    auto circles = gamepad_circles_full();
    std::erase(circles, "up_walking");
    return circles;
}

// A list of the keys that are there.
ValueList present_keys(std::initializer_list<const std::optional<std::string>*> keys) {
    ValueList list;
    for (const auto* key : keys) {
        // Each pointer must be non-null; an empty optional adds nothing, so the list never holds a
        // null entry.
        if (*key) list.emplace_back(**key);
    }
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GamepadModeEvent

GamepadModeEvent::GamepadModeEvent(std::vector<std::string> gesture_order)
    : ExtremityWalkingEvent(std::move(gesture_order), gamepad_trigger_forms()) {}

// Reads entries in setting order and throws on the first bad one, so no partial map is returned.
GamepadKeyMap GamepadModeEvent::read_key_map(const std::string& path) {
    const auto object = body_events::object_setting(path);
    GamepadKeyMap keys;
    for (const auto& [gesture, key] : object.items()) {
        if (!key.is_string()) {
            throw TypeError(std::vector<std::string>{"Setting \"", path, "/", gesture,
                                                     "\" must be a key name"});
        }
        if (is_walking_state(gesture)) {
            // Walking states are never extremities: a key there would fire on a step.
            throw ValueError(std::vector<std::string>{"Setting \"", path, "/", gesture,
                                                      "\" names a walking state, not a target"});
        }
        // An unrecognised key name only warns; the entry is still stored.
        body_events::warn_if_unknown_key(path + "/" + gesture, key.get<std::string>());
        keys[gesture] = key.get<std::string>();
    }
    return keys;
}

// The button map is applied second, so a gesture in both maps ends with its button key in the
// record; a gesture absent from records_ is a KeyError.
void GamepadModeEvent::set_extremity_keys_() {
    walking_keys_ = read_key_map(kGamepadWalkingKeys);
    button_keys_ = read_key_map(kGamepadButtonKeys);
    for (const auto* map : {&walking_keys_, &button_keys_}) {
        for (const auto& [gesture, key] : *map) {
            const auto it = records_.find(gesture);
            if (it == records_.end()) {
                throw KeyError(std::vector<std::string>{
                    "Setting \"", map == &walking_keys_ ? kGamepadWalkingKeys : kGamepadButtonKeys,
                    "\" names ", gesture, ", which this gamepad mode does not use"});
            }
            it->second.key = key;
        }
    }
}

// Switches the exercise mode to no_equipment, then sends all circles as one list argument.
void GamepadModeEvent::fire_set_displays_(const std::vector<std::string>& circles) {
    body_events::select_exercise_mode("no_equipment");
    ValueList list;
    for (const auto& circle : circles) list.emplace_back(circle);
    fire_("set_displays", {Value(std::move(list))});
}

// Points into button_keys_, so it is good only until that map is replaced; null means no button
// key.
const std::string* GamepadModeEvent::button_key_(const std::string& gesture) const {
    const auto it = button_keys_.find(gesture);
    return it == button_keys_.end() ? nullptr : &it->second;
}

// Follows walking_keys_ order, not gesture_order_, and keeps the keys of activated targets only.
ValueList GamepadModeEvent::active_walking_keys_() const {
    ValueList keys;
    for (const auto& [gesture, key] : walking_keys_) {
        const auto it = records_.find(gesture);
        if (it != records_.end() && it->second.activated) keys.emplace_back(key);
    }
    return keys;
}

ValueList GamepadModeEvent::every_extremity_key_() const {
    ValueList keys;
    for (const auto& [gesture, r] : records_) {
        if (!is_walking_state(gesture) && r.key) keys.emplace_back(*r.key);
    }
    return keys;
}

// Triggers run before holds, so a target activated this frame is stamped with the current time
// before check_held_ calls since_ on it.
void GamepadModeEvent::update() {
    if (held_before_release_) hold_walking_after_release_();
    check_triggered_();
    check_held_();
    check_released_();
}

void GamepadModeEvent::check_triggered_() {
    // Taken before any target of this frame is handled; Mode 1 reads it to decide whether to
    // release the old walking key.
    walking_held_before_triggers_ = walking_holds_key_();
    bool walking = false;
    for (const auto& gesture : gesture_order_) {
        auto& r = records_[gesture];
        if (!r.state || r.activated) continue;
        r.activated = true;
        // While held_before_release_ is set, a step takes the extremity path instead: no repeat is
        // counted and, as no key map may name a walking state, nothing fires.
        if (is_walking_state(gesture) && !held_before_release_) {
            walking = true;
            ++r.repeats;
        } else {
            extremity_trigger_action_(gesture);
        }
        r.released_time = monotonic_seconds();
    }
    // Once per frame, after the targets of the frame, so their keys are already in the list.
    if (walking) walking_trigger_action_();
}

// A button key gives the three-argument trigger; a walking target without one gives the
// two-argument form; other gestures fire nothing.
void GamepadModeEvent::extremity_trigger_action_(const std::string& gesture) {
    auto& r = records_[gesture];
    const auto name = body_events::extremity_name(gesture);
    if (const auto* key = button_key_(gesture)) {
        fire_("extremity_triggered", {name, r.repeats, *key});
    } else if (walking_keys_.find(gesture) != walking_keys_.end()) {
        fire_("extremity_triggered", {name, r.repeats});
    }
    r.released_time = monotonic_seconds();
}

void GamepadModeEvent::walking_trigger_action_() {
    // Modes 1 and 3 send the current walking key, Mode 2 the keys of activated walking targets,
    // including those activated earlier in this frame.
    fire_("walking_triggered", {walking_repeats(), walking_press_keys_()});
}

void GamepadModeEvent::check_held_() {
    const Value walking_keys = walking_press_keys_();
    for (const auto& gesture : gesture_order_) {
        auto& r = records_[gesture];
        if (!r.activated || !slot_("body", gesture)) continue;
        // Waits until since_ for the record exceeds hold_key_down_interval_; an equal value still
        // waits.
        if (since_(r) <= hold_key_down_interval_) continue;
        // Walking states repeat held with the walking keys, button targets with their own key; a
        // walking target without a button key repeats nothing.
        if (is_walking_state(gesture)) {
            if (!held_before_release_) fire_("held", {walking_keys});
        } else if (const auto* key = button_key_(gesture)) {
            fire_("held", {Value(ValueList{*key})});
        }
        r.released_time = monotonic_seconds();
    }
}

void GamepadModeEvent::check_released_() {
    for (const auto& gesture : gesture_order_) {
        auto& r = records_[gesture];
        // An activated gesture is released once its body slot empties, unless begin_hold_over_
        // keeps it.
        if (!r.activated || slot_("body", gesture) || begin_hold_over_(gesture)) continue;
        r.state = false;
        r.activated = false;
        r.released_time = monotonic_seconds();
        // Walking states count repeats on trigger and extremities on release, so only extremities
        // fire here.
        if (is_walking_state(gesture)) continue;
        // Counted before firing, so a release reports a count that includes itself.
        ++r.repeats;
        const auto name = body_events::extremity_name(gesture);
        if (const auto* key = button_key_(gesture)) {
            fire_("extremity_released", {name, r.repeats, *key});
        } else {
            fire_("extremity_released", {name, r.repeats});
        }
    }
    check_state_();
}

Value GamepadModeEvent::walking_press_keys_() const {
    // Modes 1 and 3 always return a value, possibly an empty list, so the fallbacks apply only in
    // Mode 2.
    return Value(mode_walking_keys_().value_or(active_walking_keys_()));
}

Value GamepadModeEvent::walking_release_keys_() const {
    return Value(mode_walking_keys_().value_or(every_extremity_key_()));
}

void GamepadModeEvent::release_extremities_for_removal_(body_events::FirstFailure& failure) {
    for (const auto& gesture : gesture_order_) {
        const auto& r = records_[gesture];
        const auto* key = button_key_(gesture);
        // Only activated gestures with a button key are released, with their repeat count
        // unchanged.
        if (!r.activated || key == nullptr) continue;
        failure.run([&] {
            fire_("extremity_released", {body_events::extremity_name(gesture), r.repeats, *key});
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Mode 1

GamepadMode1Event::GamepadMode1Event(std::vector<std::string> gesture_order)
    : GamepadModeEvent(std::move(gesture_order)) {}

GamepadMode1Event::GamepadMode1Event() : GamepadMode1Event(gamepad_gestures_full()) {
    set_extremity_keys_();
}

std::shared_ptr<SimpleGestureEvent> GamepadMode1Event::create(const nlohmann::ordered_json& args) {
    // Only checks the arguments: the empty list admits none.
    const EventArgs a("GamepadMode1Event", args, {});
    return std::make_shared<GamepadMode1Event>();
}

void GamepadMode1Event::set_extremity_keys_() {
    GamepadModeEvent::set_extremity_keys_();
    // The up target's key from either map; when absent, current_key_ stays empty and walking
    // presses an empty list.
    current_key_ = records_["up_walking_extremity"].key;
    if (!current_key_) {
        std::cout << "Warning: neither \"" << kGamepadWalkingKeys << "\" nor \""
                  << kGamepadButtonKeys
                  << "\" names up_walking_extremity: walking presses no key until a walking "
                     "target is touched"
                  << std::endl;
    }
}

std::optional<ValueList> GamepadMode1Event::mode_walking_keys_() const {
    return present_keys({&current_key_});
}

void GamepadMode1Event::extremity_trigger_action_(const std::string& gesture) {
    GamepadModeEvent::extremity_trigger_action_(gesture);
    // Only targets in the walking map switch the walking key.
    if (walking_keys_.find(gesture) == walking_keys_.end()) return;
    const auto& key = records_[gesture].key;
    // Example: walking holds key A and a target with key B triggers; A is released now, and B is
    // pressed later this frame only if a step triggers.
    if (walking_held_before_triggers_ && current_key_ != key) {
        // The old key is let go before the switch, so it does not stay down for good.
        fire_("walking_released", {Value(present_keys({&current_key_}))});
    }
    // Set even when walking is not held, so the next step presses this key.
    current_key_ = key;
}

void GamepadMode1Event::set_up() { fire_set_displays_(gamepad_circles_full()); }

// ---------------------------------------------------------------------------------------------
// Mode 2

GamepadMode2Event::GamepadMode2Event() : GamepadModeEvent(gamepad_gestures_full()) {
    set_extremity_keys_();
}

std::shared_ptr<SimpleGestureEvent> GamepadMode2Event::create(const nlohmann::ordered_json& args) {
    const EventArgs a("GamepadMode2Event", args, {});
    return std::make_shared<GamepadMode2Event>();
}

void GamepadMode2Event::set_up() { fire_set_displays_(gamepad_circles_full()); }

// ---------------------------------------------------------------------------------------------
// Mode 3

GamepadMode3Event::GamepadMode3Event() : GamepadMode1Event(gamepad_gestures_without_up_walking()) {
    // Runs Mode 3's override; the Mode 1 constructor it delegates to sets no keys.
    set_extremity_keys_();
}

std::shared_ptr<SimpleGestureEvent> GamepadMode3Event::create(const nlohmann::ordered_json& args) {
    const EventArgs a("GamepadMode3Event", args, {});
    return std::make_shared<GamepadMode3Event>();
}

void GamepadMode3Event::set_extremity_keys_() {
    // Button entries go in first, so a gesture in both maps keeps the walking map's key.
    GamepadKeyMap joined = read_key_map(kGamepadButtonKeys);
    for (const auto& [gesture, key] : read_key_map(kGamepadWalkingKeys)) joined[gesture] = key;
    const auto up = joined.find("up_walking_extremity");
    if (up == joined.end()) {
        // Mode 3 has no other walking key, so its absence is an error rather than Mode 1's
        // warning.
        throw KeyError(std::vector<std::string>{
            "Neither \"", kGamepadWalkingKeys, "\" nor \"", kGamepadButtonKeys,
            "\" names up_walking_extremity, the walking key of this gamepad mode"});
    }
    current_key_ = up->second;
    // Removed so the up target is not kept as a button.
    joined.erase(up);
    button_keys_ = std::move(joined);
    // An empty walking map makes Mode 1's trigger action return early, so current_key_ stays
    // fixed.
    walking_keys_.clear();
}

void GamepadMode3Event::set_up() { fire_set_displays_(gamepad_circles_without_up_walking()); }

}  // namespace vantor
