/*
 * Sends gamepad-mode key output and overlay updates, tracking keys in two sets: walking_held_ for
 * walking keys and button_held_ for keys held by a target touch. key_up removes a key from both
 * sets before its key-up, so a key named by either kind of release is let go whichever set held
 * it. The bulk sweeps skip walking keys that a button still holds, so a button pressed during a
 * walk stays down until its own release.
 */
#include "gesture_event_handlers/gamepad_actions.hpp"

namespace vantor {

GamepadActions::GamepadActions(std::shared_ptr<ExerciseDisplay> exercise_display,
                               std::shared_ptr<ExtremityCircles> extremity_circles,
                               std::shared_ptr<keyboard::Keyboard> keyboard)
    : overlays_(std::move(exercise_display), std::move(extremity_circles)),
      keyboard_(std::move(keyboard)) {}

void GamepadActions::walking_trigger_action(std::int64_t walking_repeats, const KeyList& key_list) {
    overlays_.exercise_display().update_exercise_repeats("walking", walking_repeats);
    for (const std::string& key : key_list) {
        keyboard_->key_down(key);
        walking_held_.add(key);
    }
}

void GamepadActions::held_action(const KeyList& key_list) {
    for (const std::string& key : key_list) {
        keyboard_->key_down(key);
        // A button's repeated key-down stays the button's.
        if (!button_held_.contains(key)) walking_held_.add(key);
    }
}

void GamepadActions::key_up(const std::string& key) {
    walking_held_.remove(key);
    button_held_.remove(key);
    keyboard_->key_up(key);
}

void GamepadActions::walking_release_action(const KeyList& key_list) {
    for (const std::string& key : key_list) key_up(key);
    // Suppose walking holds W and A and a button holds A. Releasing [W] sends W up, and the sweep
    // then skips A because button_held_ still has it.
    for (const std::string& key : walking_held_.take()) {
        if (!button_held_.contains(key)) keyboard_->key_up(key);
    }
}

void GamepadActions::extremity_trigger_action(const std::string& extremity_name,
                                              std::int64_t repeats,
                                              const std::optional<std::string>& key) {
    overlays_.extremity_circles().update_extremity_circle(extremity_name, repeats, true);
    if (!key) return;
    keyboard_->key_down(*key);
    button_held_.add(*key);
}

void GamepadActions::extremity_release_action(const std::string& extremity_name,
                                              std::int64_t repeats,
                                              const std::optional<std::string>& key) {
    overlays_.extremity_circles().update_extremity_circle(extremity_name, repeats, false);
    if (key) key_up(*key);
}

void GamepadActions::set_displays(const std::vector<std::string>& extremity_list) {
    overlays_.show(extremity_list);
}

void GamepadActions::release_held() {
    for (const std::string& key : walking_held_.take()) {
        if (!button_held_.contains(key)) keyboard_->key_up(key);
    }
    // Walking keys that a button also held were skipped by the first loop; their key-up is sent
    // once, here.
    for (const std::string& key : button_held_.take()) keyboard_->key_up(key);
}

void GamepadActions::clear_display() {
    release_held();
    overlays_.hide();
}

}  // namespace vantor
