#pragma once
// Nudges the pointer while the nose lies beyond an edge of the nose box: each frame
// `move(dx, dy)` in pixels, growing with the distance beyond the edge. Active only while a
// direction gesture holds.
//
// The box centre is the configured one ("events/nose_tracking/nose_box_centre_X"/"_Y", read
// every frame), the centre the head module's direction gestures are measured from; measuring
// from the frame's middle instead would move the pointer the wrong way once the box is
// re-centred.

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

class NoseDirectionTrackingEvent : public SimpleGestureEvent {
  public:
    NoseDirectionTrackingEvent();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    std::vector<std::string> required_triggers() const override;

  protected:
    NoseDirectionTrackingEvent(NameSet gesture_types, TriggerForms trigger_forms);
    void check_state_() override;
    // Reads the centre and calls `move` with the speeds of the held direction gestures.
    void move_towards_nose_();

  private:
    double scaling_factor_;
    double nose_box_percentage_size_;
};

// The full form: active whenever a face is found, it also draws the box and the nose point
// every frame (`nose_box(point)`) and takes the drawing away when it is removed.
class NoseDirectionTrackingEventNoseBox : public NoseDirectionTrackingEvent {
  public:
    NoseDirectionTrackingEventNoseBox();
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;
    void force_deactivate() override;
    std::vector<std::string> required_triggers() const override;

  protected:
    void check_state_() override;
};

}  // namespace vantor
