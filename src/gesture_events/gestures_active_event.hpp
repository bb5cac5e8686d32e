#pragma once
// The generic combination event: for each body-part type, gestures that must be held and
// gestures that must not; "active" fires once per period in which the combination has held
// for `frames_nr` frames.

#include <memory>
#include <nlohmann/json.hpp>
#include <nlohmann/ordered_map.hpp>
#include <string>

#include "gesture_events/simple_gesture_event.hpp"

namespace vantor {

// Body-part type -> gesture name -> whether it must be held.
using DesiredGestureStates =
    nlohmann::ordered_map<std::string, nlohmann::ordered_map<std::string, bool>>;

class GesturesActiveEvent : public SimpleGestureEvent {
  public:
    explicit GesturesActiveEvent(DesiredGestureStates desired_gesture_states, int frames_nr = 1);
    static std::shared_ptr<SimpleGestureEvent> create(const nlohmann::ordered_json& args);

    void update() override;

  protected:
    void check_state_() override;

  private:
    // The smallest frames-held count of the wanted gestures. An entry wanted absent counts
    // the frames since its slot emptied, which matters only when that emptying started the
    // period; a combination with no wanted gesture counts the frames of the period.
    int get_frames_held() const;

    DesiredGestureStates desired_gesture_states_;
    int n_frames_for_switch_;
    // Updates since the combination last started to hold.
    int period_frames_ = 0;
    // The period began when a gesture wanted absent was let go.
    bool period_started_by_release_ = false;
    // Whether any slot wanted absent held a gesture at the previous check.
    bool absent_slot_was_filled_ = false;
};

}  // namespace vantor
