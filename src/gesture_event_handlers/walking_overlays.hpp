#pragma once
// The two overlays a walking handler shows together: a circle per target on the shared
// ExtremityCircles and the shared counter "walking" on the ExerciseDisplay. Each is shown once
// until hidden again, so a repeated set-up neither resets the counter nor redraws the circles.
// Frame thread only.

#include <memory>
#include <string>
#include <vector>

#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"

namespace vantor {

class WalkingOverlays {
  public:
    WalkingOverlays(std::shared_ptr<ExerciseDisplay> exercise_display,
                    std::shared_ptr<ExtremityCircles> extremity_circles);

    // Shows a circle per target name unless the circles are shown already, then the counter
    // "walking" at 0 unless it is shown already. A failure of the circles leaves both as they were.
    void show(const std::vector<std::string>& extremity_list);
    // Hides whichever of the two is shown.
    void hide();

    ExerciseDisplay& exercise_display() { return *exercise_display_; }
    ExtremityCircles& extremity_circles() { return *extremity_circles_; }
    bool circles_displaying() const { return circles_displaying_; }
    bool exercises_displaying() const { return exercises_displaying_; }

  private:
    std::shared_ptr<ExerciseDisplay> exercise_display_;
    std::shared_ptr<ExtremityCircles> extremity_circles_;
    bool circles_displaying_ = false;
    bool exercises_displaying_ = false;
};

}  // namespace vantor
