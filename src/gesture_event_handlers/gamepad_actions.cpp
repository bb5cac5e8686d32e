#include "gesture_event_handlers/gamepad_actions.hpp"

namespace vantor {

GamepadActions::GamepadActions(std::shared_ptr<ExerciseDisplay> exercise_display,
                               std::shared_ptr<ExtremityCircles> extremity_circles,
                               std::shared_ptr<keyboard::Keyboard> keyboard)
    : exercise_display_(std::move(exercise_display)),
      extremity_circles_(std::move(extremity_circles)),
      keyboard_(std::move(keyboard)) {}

void GamepadActions::walking_trigger_action(std::int64_t walking_repeats, const KeyList& key_list) {
    exercise_display_->update_exercise_repeats("walking", walking_repeats);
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
    for (const std::string& key : walking_held_.take()) {
        if (!button_held_.contains(key)) keyboard_->key_up(key);
    }
}

void GamepadActions::extremity_trigger_action(const std::string& extremity_name,
                                              std::int64_t repeats,
                                              const std::optional<std::string>& key) {
    extremity_circles_->update_extremity_circle(extremity_name, repeats, true);
    if (!key) return;
    keyboard_->key_down(*key);
    button_held_.add(*key);
}

void GamepadActions::extremity_release_action(const std::string& extremity_name,
                                              std::int64_t repeats,
                                              const std::optional<std::string>& key) {
    extremity_circles_->update_extremity_circle(extremity_name, repeats, false);
    if (key) key_up(*key);
}

void GamepadActions::set_displays(const std::vector<std::string>& extremity_list) {
    if (!circles_displaying_) {
        extremity_circles_->set_extremity_circles_dict(extremity_list);
        circles_displaying_ = true;
    }
    if (!exercises_displaying_) {
        exercise_display_->set_exercise_display(std::vector<std::string>{"walking"});
        exercises_displaying_ = true;
    }
}

void GamepadActions::release_held() {
    for (const std::string& key : walking_held_.take()) {
        if (!button_held_.contains(key)) keyboard_->key_up(key);
    }
    for (const std::string& key : button_held_.take()) keyboard_->key_up(key);
}

void GamepadActions::clear_display() {
    release_held();
    if (circles_displaying_) {
        extremity_circles_->clear_extremity_circles();
        circles_displaying_ = false;
    }
    if (exercises_displaying_) {
        exercise_display_->clear_exericse_display();
        exercises_displaying_ = false;
    }
}

}  // namespace vantor
