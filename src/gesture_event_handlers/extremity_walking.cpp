#include "gesture_event_handlers/extremity_walking.hpp"

#include <vector>

namespace vantor {

ExtremityWalkingActions::ExtremityWalkingActions(
    std::shared_ptr<ExerciseDisplay> exercise_display,
    std::shared_ptr<ExtremityCircles> extremity_circles,
    std::shared_ptr<platform::InputDispatcher> dispatcher)
    : exercise_display_(std::move(exercise_display)),
      extremity_circles_(std::move(extremity_circles)),
      keyboard_(std::move(dispatcher)) {}

void ExtremityWalkingActions::walking_trigger_action(
    std::int64_t repeats, const std::optional<std::string>& current_key) {
    held_action(current_key);
    exercise_display_->update_exercise_repeats("walking", repeats);
}

void ExtremityWalkingActions::held_action(const std::optional<std::string>& current_key) {
    if (!current_key) return;
    keyboard_.key_down(*current_key);
    held_.add(*current_key);
}

void ExtremityWalkingActions::walking_release_action(
    const std::optional<std::string>& current_key) {
    if (current_key) {
        held_.remove(*current_key);
        keyboard_.key_up(*current_key);
    }
    release_held();
}

void ExtremityWalkingActions::extremity_trigger_action(const std::string& extremity_name,
                                                       std::int64_t repeats) {
    extremity_circles_->update_extremity_circle(extremity_name, repeats, true);
}

void ExtremityWalkingActions::extremity_release_action(const std::string& extremity_name,
                                                       std::int64_t repeats) {
    extremity_circles_->update_extremity_circle(extremity_name, repeats, false);
}

void ExtremityWalkingActions::set_displays() {
    if (!circles_displaying_) {
        extremity_circles_->set_extremity_circles_dict(std::vector<std::string>{
            "left_walking", "right_walking", "up_walking", "down_walking"});
        circles_displaying_ = true;
    }
    if (!exercises_displaying_) {
        exercise_display_->set_exercise_display(std::vector<std::string>{"walking"});
        exercises_displaying_ = true;
    }
}

void ExtremityWalkingActions::release_held() {
    for (const std::string& key : held_.take()) keyboard_.key_up(key);
}

void ExtremityWalkingActions::clear_display() {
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
