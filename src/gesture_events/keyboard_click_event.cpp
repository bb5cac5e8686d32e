/*
 * Watches one gesture per configured finger on each hand, named as the finger, then "_", then the
 * configured gesture type, and keeps a held flag per hand and name. update fires "click" with the
 * hand, name and time held on every frame a slot is filled, and fires "release" once when that
 * slot empties. check_state_ keeps the event active while any slot is filled or any flag is still
 * set, so the pending release can still be sent.
 */
#include "gesture_events/keyboard_click_event.hpp"

#include <algorithm>

#include "gesture_events/event_args.hpp"
#include "gesture_events/keyboard_active_event.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

std::vector<std::string> finger_gesture_names() {
    std::string suffix = "_";
    suffix += settings::text("events/keyboard/gesture_type");
    std::vector<std::string> names;
    for (const auto& finger : keyboard_finger_names()) {
        const auto name = finger + suffix;
        // For example, type "pinch" turns "index" into "index_pinch"; duplicates from the setting
        // are dropped so each slot and flag exists once.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

}  // namespace

KeyboardClickEvent::KeyboardClickEvent() : KeyboardClickEvent(finger_gesture_names()) {}

KeyboardClickEvent::KeyboardClickEvent(std::vector<std::string> finger_gestures)
    : SimpleGestureEvent(NameSet(finger_gestures.begin(), finger_gestures.end()),
                         {{"click", {3}}, {"release", {2}}}, {"dom_hand", "off_hand"}),
      finger_gestures_(std::move(finger_gestures)) {
    initialise_gestures();
}

std::shared_ptr<SimpleGestureEvent> KeyboardClickEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("KeyboardClickEvent", args, {});
    return std::make_shared<KeyboardClickEvent>();
}

void KeyboardClickEvent::initialise_gestures() {
    for (const std::string type : {"dom_hand", "off_hand"}) {
        // These lines create the hand entries even when the finger list is empty.
        gestures_[type];
        click_held_[type];
        for (const auto& name : finger_gestures_) {
            gestures_[type][name] = nullptr;
            click_held_[type][name] = false;
        }
    }
}

void KeyboardClickEvent::update() {
    for (auto& [hand, slots] : gestures_) {
        for (auto& [name, gesture] : slots) {
            auto& held = click_held_[hand][name];
            // A held gesture fires "click" on every frame, not only the first, so the receiver
            // sees the growing time held.
            if (gesture) {
                held = true;
                fire_("click", {hand, name, gesture->get_time_held()});
            } else if (held) {
                held = false;
                fire_("release", {hand, name});
            }
        }
    }
}

void KeyboardClickEvent::force_deactivate() {
    for (auto& [hand, flags] : click_held_) {
        for (auto& [name, held] : flags) {
            // Only flags still set are released, so a finger already released in update is not
            // released twice.
            if (!held) continue;
            held = false;
            fire_("release", {hand, name});
        }
    }
}

void KeyboardClickEvent::check_state_() {
    bool any = false;
    for (const auto& [hand, slots] : gestures_) {
        for (const auto& [name, gesture] : slots) {
            if (gesture || click_held_[hand][name]) any = true;
        }
    }
    state_ = any;
}

}  // namespace vantor
