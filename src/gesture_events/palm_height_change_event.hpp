#pragma once
// Sorts the palm height of a hand facing the camera into configured levels and announces a
// level once the hand has stayed in it for a configured number of frames.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class PalmHeightChangeEvent : public SimpleGestureEvent {
  public:
    explicit PalmHeightChangeEvent(std::optional<int> active_level = std::nullopt);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    // Binding "level_change" checks that every level the event can produce is one the area
    // of interest accepts (see check_levels_fit_spacing).
    void set_trigger_functions(const TriggerFunctions& funcs) override;
    using SimpleGestureEvent::set_trigger_functions;

    // Shows the starting level.
    void set_up() override;
    void update() override;
    // Hides the area overlay.
    void force_deactivate() override;

  protected:
    void check_state_() override;

  private:
    // No value when the hand's palm height cannot be measured in this frame.
    std::optional<int> get_level() const;
    // Refuses levels that would make the area of interest fail mid-frame: bounds not in
    // ascending order, a first bound above 0 (palm heights below it give level -1), no bounds,
    // or more palm levels than "handlers/aoi/spacing_levels" has entries.
    void check_levels_fit_spacing() const;

    std::vector<double> palm_height_levels_;
    int n_frames_for_switch_;
    std::optional<int> active_level_;
    std::optional<int> prev_level_;
    int frame_count_ = 0;
};

}  // namespace vantor
