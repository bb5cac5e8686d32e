#pragma once
// The relative gaze cursor: while the eye gesture is held and "handlers/eye_mode_switch/enable"
// is true, a gazed point inside the rectangle ("modules/eye/min_x" .. "max_x", "min_y" ..
// "max_y", in screen fractions) leaves the pointer alone, and one outside it or on its edge
// steps the pointer "modules/eye/Eye_mouse_speed" pixels along one axis towards it, once per
// frame, through `move(dx, dy)`.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class EyeMode2Event : public SimpleGestureEvent {
  public:
    // Checks the eye module's queue settings as EyeTrackingEvent does.
    EyeMode2Event();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    // Reads the switch and the four bounds every frame (also while the switch is off), then,
    // while it is on, averages and maps the gaze as the eye tracking event does and steps
    // towards the point. Every setting is checked and a bad one names its key.
    void update() override;
    std::vector<std::string> required_triggers() const override { return {"move"}; }
    void set_system_input(SystemInputSource system) override { system_ = std::move(system); }

    // This frame's step for the point (x, y): none strictly inside the rectangle; otherwise
    // along the axis where the point overhangs the rectangle more (ties: horizontal), by
    // "modules/eye/Eye_mouse_speed" pixels towards the point.
    void move_cursor(double x, double y, double ymax, double xmax, double ymin, double xmin);

    // What the latest update read.
    bool active() const { return active_; }
    double cursor_speed() const { return cursor_speed_; }

  protected:
    void check_state_() override;

  private:
    SystemInputSource system_;
    bool active_ = false;
    double ymax_ = 0.0;
    double ymin_ = 0.0;
    double xmax_ = 0.0;
    double xmin_ = 0.0;
    double cursor_speed_ = 0.0;
};

}  // namespace vantor
