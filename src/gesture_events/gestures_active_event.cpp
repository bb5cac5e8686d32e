/*
 * Tracks whether a combination of gestures is in force: each desired gesture's slot must be filled
 * when wanted and empty when not. check_state_ decides whether the combination holds and starts a
 * new period when it begins to. update counts frames in the period and fires active when the held
 * count reaches frames_nr.
 */
#include "gesture_events/gestures_active_event.hpp"

#include <algorithm>
#include <limits>

#include "gesture_events/event_args.hpp"

namespace vantor {

namespace {

// Gesture names from every body-part type, given to the base as the gestures to watch.
NameSet gesture_names(const DesiredGestureStates& desired) {
    NameSet names;
    for (const auto& [type, states] : desired) {
        for (const auto& [name, wanted] : states) names.insert(name);
    }
    return names;
}

NameSet bodypart_types(const DesiredGestureStates& desired) {
    NameSet types;
    for (const auto& [type, states] : desired) types.insert(type);
    return types;
}

}  // namespace

GesturesActiveEvent::GesturesActiveEvent(DesiredGestureStates desired_gesture_states, int frames_nr)
    : SimpleGestureEvent(gesture_names(desired_gesture_states), {{"active", {0}}},
                         bodypart_types(desired_gesture_states)),
      desired_gesture_states_(std::move(desired_gesture_states)),
      n_frames_for_switch_(frames_nr) {
    // Every desired gesture, wanted or not, starts with an empty slot.
    for (const auto& [type, states] : desired_gesture_states_) {
        auto& slots = gestures_[type];
        for (const auto& [name, wanted] : states) slots[name] = nullptr;
    }
}

std::shared_ptr<SimpleGestureEvent> GesturesActiveEvent::create(
    const nlohmann::ordered_json& args) {
    const EventArgs a("GesturesActiveEvent", args, {"desired_gesture_states", "frames_nr"});
    DesiredGestureStates desired;
    for (const auto& [type, states] : a.object("desired_gesture_states").items()) {
        if (!states.is_object()) {
            a.wrong_kind("desired_gesture_states", "a map of gesture names to true or false");
        }
        auto& entry = desired[type];
        for (const auto& [name, wanted] : states.items()) {
            if (!wanted.is_boolean()) {
                a.wrong_kind("desired_gesture_states", "a map of gesture names to true or false");
            }
            entry[name] = wanted.get<bool>();
        }
    }
    const auto frames = a.int_or("frames_nr", 1);
    // The result of int_or is range-checked before the cast to int.
    if (frames < std::numeric_limits<int>::min() || frames > std::numeric_limits<int>::max()) {
        a.wrong_kind("frames_nr", "a frame count");
    }
    return std::make_shared<GesturesActiveEvent>(std::move(desired), static_cast<int>(frames));
}

void GesturesActiveEvent::check_state_() {
    bool holds = true;
    bool absent_filled = false;
    for (const auto& [type, slots] : gestures_) {
        for (const auto& [name, gesture] : slots) {
            const bool wanted = desired_gesture_states_.at(type).at(name);
            if ((gesture != nullptr) != wanted) holds = false;
            if (!wanted && gesture) absent_filled = true;
        }
    }
    // Example: want A held and B absent; if B is let go while A is held, the new period is marked
    // as started by a release, so its frame count also limits the held count.
    if (holds && !state_) {
        period_frames_ = 0;
        period_started_by_release_ = absent_slot_was_filled_;
    }
    absent_slot_was_filled_ = absent_filled;
    state_ = holds;
}

int GesturesActiveEvent::get_frames_held() const {
    int count = std::numeric_limits<int>::max();
    bool any_wanted = false;
    for (const auto& [type, slots] : gestures_) {
        for (const auto& [name, gesture] : slots) {
            // Only filled slots count, so while the combination holds these are the wanted
            // gestures; with none, count stays at the int maximum until the period count replaces
            // it.
            if (!gesture) continue;
            any_wanted = true;
            count = std::min(count, gesture->get_frames_held());
        }
    }
    if (!any_wanted || period_started_by_release_) count = std::min(count, period_frames_);
    return count;
}

void GesturesActiveEvent::update() {
    ++period_frames_;
    // Equality rather than at-least makes active fire once per period, on the frame the count
    // reaches frames_nr.
    if (get_frames_held() == n_frames_for_switch_) fire_("active");
}

}  // namespace vantor
