/*
 * Forwards walking and direction-target events to the keyboard and to the two shared overlays held
 * by overlays_. Walking keys go down through keyboard_ and are recorded in held_, steps go to the
 * counter "walking", and direction touches only recolour circles. release_held sends key-ups for
 * every recorded key, and both walking_release_action and clear_display end with it.
 */
#include "gesture_event_handlers/extremity_walking.hpp"

#include <vector>

namespace vantor {

ExtremityWalkingActions::ExtremityWalkingActions(
    std::shared_ptr<ExerciseDisplay> exercise_display,
    std::shared_ptr<ExtremityCircles> extremity_circles,
    std::shared_ptr<platform::InputDispatcher> dispatcher)
    : overlays_(std::move(exercise_display), std::move(extremity_circles)),
      keyboard_(std::move(dispatcher)) {}

void ExtremityWalkingActions::walking_trigger_action(
    std::int64_t repeats, const std::optional<std::string>& current_key) {
    // The key goes down and is recorded before the counter is updated. If the display update
    // throws, the key is still known to a later release.
    held_action(current_key);
    overlays_.exercise_display().update_exercise_repeats("walking", repeats);
}

void ExtremityWalkingActions::held_action(const std::optional<std::string>& current_key) {
    if (!current_key) return;
    keyboard_.key_down(*current_key);
    held_.add(*current_key);
}

void ExtremityWalkingActions::walking_release_action(
    const std::optional<std::string>& current_key) {
    if (current_key) {
        // The key is forgotten before its key-up is sent, so the sweep in release_held below does
        // not send it a second time.
        held_.remove(*current_key);
        keyboard_.key_up(*current_key);
    }
    release_held();
}

void ExtremityWalkingActions::extremity_trigger_action(const std::string& extremity_name,
                                                       std::int64_t repeats) {
    overlays_.extremity_circles().update_extremity_circle(extremity_name, repeats, true);
}

void ExtremityWalkingActions::extremity_release_action(const std::string& extremity_name,
                                                       std::int64_t repeats) {
    overlays_.extremity_circles().update_extremity_circle(extremity_name, repeats, false);
}

void ExtremityWalkingActions::set_displays() {
    overlays_.show({"left_walking", "right_walking", "up_walking", "down_walking"});
}

void ExtremityWalkingActions::release_held() {
    for (const std::string& key : held_.take()) keyboard_.key_up(key);
}

void ExtremityWalkingActions::clear_display() {
    release_held();
    overlays_.hide();
}

}  // namespace vantor
