/*
 * Turns the four nose direction gestures into pointer speeds. For each held direction, the nose's
 * distance from the configured centre on that axis, minus the size setting, is scaled; opposite
 * directions are then subtracted into one "move(dx, dy)". The NoseBox subclass also watches the
 * nose position gesture and stays active while it is present. It sends that point as "nose_box"
 * every update and sends "remove_nose_box" on deactivation. Scale and size are read once at
 * construction; the centre is read on every call.
 */
#include "gesture_events/nose_direction_tracking_event.hpp"

#include <algorithm>
#include <cmath>

#include "gesture_events/event_args.hpp"
#include "gesture_events/head_measures.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

constexpr const char* kNoseRight = "nose_right_gesture";
constexpr const char* kNoseLeft = "nose_left_gesture";
constexpr const char* kNoseUp = "nose_up_gesture";
constexpr const char* kNoseDown = "nose_down_gesture";
constexpr const char* kNosePosition = "nose_position_gesture";

const NameSet& direction_gestures() {
    static const NameSet names = {kNoseRight, kNoseLeft, kNoseUp, kNoseDown};
    return names;
}

// The set is taken by value, so the shared direction set stays unchanged.
NameSet with_nose_position(NameSet names) {
    names.insert(kNosePosition);
    return names;
}

}  // namespace

NoseDirectionTrackingEvent::NoseDirectionTrackingEvent()
    : NoseDirectionTrackingEvent(direction_gestures(), {{"move", {2}}}) {}

NoseDirectionTrackingEvent::NoseDirectionTrackingEvent(NameSet gesture_types,
                                                       TriggerForms trigger_forms)
    : SimpleGestureEvent(std::move(gesture_types), std::move(trigger_forms), {"head"}),
      scaling_factor_(settings::number("events/nose_tracking/scaling_factor")),
      nose_box_percentage_size_(settings::number("events/nose_tracking/nose_box_percentage_size")) {
    // Only the four direction slots are created here; the NoseBox subclass adds the position slot
    // itself.
    for (const char* name : {kNoseRight, kNoseLeft, kNoseUp, kNoseDown})
        gestures_["head"][name] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> NoseDirectionTrackingEvent::create(
    const nlohmann::ordered_json& args) {
    const EventArgs a("NoseDirectionTrackingEvent", args, {});
    return std::make_shared<NoseDirectionTrackingEvent>();
}

std::vector<std::string> NoseDirectionTrackingEvent::required_triggers() const { return {"move"}; }

void NoseDirectionTrackingEvent::check_state_() {
    // The position slot is excluded, so a face merely being found does not activate the base form.
    state_ = std::any_of(gestures_["head"].begin(), gestures_["head"].end(), [](const auto& slot) {
        return slot.first != kNosePosition && slot.second;
    });
}

void NoseDirectionTrackingEvent::move_towards_nose_() {
    const double centre[2] = {settings::number("events/nose_tracking/nose_box_centre_X"),
                              settings::number("events/nose_tracking/nose_box_centre_Y")};
    // Speed beyond one edge: grows linearly with the distance past it. A nose inside the edge
    // (the centre or the size changed after the head module measured) gives no speed rather
    // than a push the other way.
    const auto speed = [&](const char* name, int axis) {
        const auto gesture = slot_("head", name);
        if (!gesture) return 0.0;
        const auto nose = nose_point(*gesture);
        if (!nose) return 0.0;
        // For example, centre x 0.5, nose x 0.8, size 0.1 and factor 100 give 100 × (0.3 − 0.1) =
        // 20.
        const double s =
            scaling_factor_ * (std::fabs(centre[axis] - (*nose)[axis]) - nose_box_percentage_size_);
        return std::isfinite(s) ? std::max(s, 0.0) : 0.0;
    };
    const double right = speed(kNoseRight, 0);
    const double left = speed(kNoseLeft, 0);
    const double up = speed(kNoseUp, 1);
    const double down = speed(kNoseDown, 1);
    // Opposite directions cancel: right at 20 and left at 5 give dx = −15, and up alone at 8 gives
    // dy = −8.
    fire_("move", {left - right, down - up});
}

void NoseDirectionTrackingEvent::update() { move_towards_nose_(); }

NoseDirectionTrackingEventNoseBox::NoseDirectionTrackingEventNoseBox()
    : NoseDirectionTrackingEvent(with_nose_position(direction_gestures()),
                                 {{"move", {2}}, {"nose_box", {1}}, {"remove_nose_box", {0}}}) {
    gestures_["head"][kNosePosition] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> NoseDirectionTrackingEventNoseBox::create(
    const nlohmann::ordered_json& args) {
    const EventArgs a("NoseDirectionTrackingEventNoseBox", args, {});
    return std::make_shared<NoseDirectionTrackingEventNoseBox>();
}

std::vector<std::string> NoseDirectionTrackingEventNoseBox::required_triggers() const {
    return {"move", "nose_box", "remove_nose_box"};
}

void NoseDirectionTrackingEventNoseBox::check_state_() {
    // Unlike the base form, the direction slots play no part in the state; only a found face
    // counts.
    state_ = slot_("head", kNosePosition) != nullptr;
}

void NoseDirectionTrackingEventNoseBox::update() {
    move_towards_nose_();
    const auto gesture = slot_("head", kNosePosition);
    if (!gesture) return;
    // "move" is fired before "nose_box", and it is fired even when the position slot is empty.
    if (const auto nose = nose_point(*gesture)) {
        fire_("nose_box", {Value(ValueList{(*nose)[0], (*nose)[1]})});
    }
}

void NoseDirectionTrackingEventNoseBox::force_deactivate() { fire_("remove_nose_box"); }

}  // namespace vantor
