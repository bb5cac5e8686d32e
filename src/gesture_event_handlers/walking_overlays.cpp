/*
 * Shows and hides the walking circles and the walking counter together. Each overlay has its own
 * flag, so show and hide act only on the overlay whose state would change.
 */
#include "gesture_event_handlers/walking_overlays.hpp"

namespace vantor {

WalkingOverlays::WalkingOverlays(std::shared_ptr<ExerciseDisplay> exercise_display,
                                 std::shared_ptr<ExtremityCircles> extremity_circles)
    : exercise_display_(std::move(exercise_display)),
      extremity_circles_(std::move(extremity_circles)) {}

void WalkingOverlays::show(const std::vector<std::string>& extremity_list) {
    if (!circles_displaying_) {
        // The flag is set only after the call returns, so a throw here leaves circles_displaying_
        // false and never reaches the counter.
        extremity_circles_->set_extremity_circles_dict(extremity_list);
        circles_displaying_ = true;
    }
    if (!exercises_displaying_) {
        exercise_display_->set_exercise_display(std::vector<std::string>{"walking"});
        exercises_displaying_ = true;
    }
}

void WalkingOverlays::hide() {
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
