#pragma once
// The absolute gaze cursor: while the eye gesture "gaze_nose3d_gesture" is held, every frame
// averages the gaze vectors and nose points of the newest "modules/eye/num_to_denoise"
// positions, maps the average onto the primary screen and calls `move(x, y)` with the
// fractions of its width and height (not clamped; the bound handler smooths them).

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class EyeTrackingEvent : public SimpleGestureEvent {
  public:
    // The averaged gaze vector and nose point; each empty when nothing was averaged.
    struct Averages {
        std::vector<double> eye_gaze;
        std::vector<double> nose3d;
    };

    // Checks "modules/eye/gestures_max_pos_queue" (a whole number of at least 1) and
    // "modules/eye/num_to_denoise" (at least 0), so that a bad value fails the mode load:
    // ValueError or TypeError naming the key, or the store's KeyError.
    EyeTrackingEvent();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    // Reads "modules/eye/num_to_denoise" (checked as above) and the mapping's settings on
    // every call; an average without a gaze vector or a nose point, or a point the mapping
    // cannot give, moves nothing this frame.
    void update() override;
    std::vector<std::string> required_triggers() const override { return {"move"}; }
    void set_system_input(SystemInputSource system) override { system_ = std::move(system); }

    // Shared with the second eye mode. Averages over the positions that have both face-box
    // corners: every gaze vector, and the nose points that are not empty. Vectors of unequal
    // lengths have no element-wise mean: that average is empty. The positions are not changed.
    static Averages denoise_(const std::vector<std::shared_ptr<Position>>& position_list);
    // A new mapping built now (its settings and `system`'s primary screen size) applied to the
    // averages; no point when the mapping gives none.
    static std::optional<std::pair<double, double>> get_coor_(const std::vector<double>& eye_gaze,
                                                              const std::vector<double>& nose3d,
                                                              platform::SystemInput* system);
    // "modules/eye/num_to_denoise", checked.
    static int num_to_denoise_();
    // Both queue settings, checked; for the eye events' constructors.
    static void check_queue_settings_();

  protected:
    void check_state_() override;

  private:
    SystemInputSource system_;
};

}  // namespace vantor
