#pragma once
// The hit-target circles of the preview: per target its centre (the "coordinates" of its entry
// under "body_gestures/extremity_triggers", in frame pixels), whether it is activated and the
// count its caller passes, sent whole to "extremity_circles_element" (under the argument
// "extremity_circles_dict", each entry [[x, y], activated, repeats]) on every change. One object
// is shared by the extremity, walking and gamepad handlers, so whichever of them sets its list
// last replaces the others' circles. Clearing only sends an empty map: the targets and their
// states are kept, and the next update shows them all again. Frame thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "gesture_event_handlers/handler_view.hpp"

namespace vantor {

class ExtremityCircles {
  public:
    struct Circle {
        std::string name;
        Value centre;  // [x, y] as configured
        bool activated = false;
        std::int64_t repeats = 0;
    };

    // Reads and sends nothing. Without a view (no preview) the circles are kept but drawn
    // nowhere.
    explicit ExtremityCircles(std::shared_ptr<HandlerView> view);

    // Shows one inactive circle with count 0 per name (a repeated name once, at its first place),
    // reading the centres from the settings; without names the centres of the last list are used
    // again, unread. Every centre is read and checked before anything changes: a missing settings
    // path or target is a KeyError, a target without "coordinates" a KeyError naming it,
    // coordinates that are not two finite numbers a ValueError naming the target; then nothing
    // changes and nothing is sent. RuntimeError when no list was ever given.
    void set_extremity_circles_dict(
        std::optional<std::vector<std::string>> activated_extremities = std::nullopt);
    // Replaces the target's state and count and shows all circles. A name that the last list did
    // not hold has no centre to draw at: the call is ignored.
    void update_extremity_circle(const std::string& extremity, std::int64_t repeats = 0,
                                 bool activated = false);
    // Hides the circles; the targets and their states are kept.
    void clear_extremity_circles();

    const std::vector<Circle>& circles() const { return circles_; }

  private:
    void send(const std::vector<Circle>& circles);

    std::shared_ptr<HandlerView> view_;
    // Target name to centre, in the order of the last list given; no value before one was.
    std::optional<std::vector<std::pair<std::string, Value>>> extremity_coordinates_;
    std::vector<Circle> circles_;
};

}  // namespace vantor
