/*
 * Builds a list of fingertip landmark names from the keyboard finger setting. Every frame it sends
 * the x and y of those tips for each hand whose facing_camera slot is filled. check_state_ always
 * sets the state, and force_deactivate sends "clear".
 */
#include "gesture_events/keyboard_active_event.hpp"

#include <algorithm>
#include <array>

#include "core/errors.hpp"
#include "core/position.hpp"
#include "gesture_events/event_args.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {
const std::array<std::string, 2> kHandTypes = {"dom_hand", "off_hand"};
}

std::vector<std::string> keyboard_finger_names() {
    static const std::array<std::string_view, 5> fingers = {"thumb", "index", "middle", "ring",
                                                            "pinky"};
    auto names = settings::text_list("events/keyboard/landmarks");
    for (const auto& name : names) {
        // A configured name that is not one of the five fingers throws ValueError naming it, so
        // construction fails rather than reading an unknown landmark.
        if (std::find(fingers.begin(), fingers.end(), name) == fingers.end()) {
            throw ValueError(std::vector<std::string>{
                "Setting events/keyboard/landmarks holds a name that is not a finger: ", name});
        }
    }
    return names;
}

KeyboardActiveEvent::KeyboardActiveEvent()
    : SimpleGestureEvent({"facing_camera"}, {{"clear", {0}}, {"move", {1}}},
                         {"dom_hand", "off_hand"}) {
    // Both hands' slots start empty; get_landmarks reads them in this order, dom_hand first.
    for (const auto& type : kHandTypes) gestures_[type]["facing_camera"] = nullptr;
    for (const auto& finger : keyboard_finger_names()) {
        // For example, "index" gives "index_tip"; a finger listed twice adds its tip only once.
        const auto tip = finger + "_tip";
        if (std::find(required_landmarks_.begin(), required_landmarks_.end(), tip) ==
            required_landmarks_.end()) {
            required_landmarks_.push_back(tip);
        }
    }
}

std::shared_ptr<SimpleGestureEvent> KeyboardActiveEvent::create(
    const nlohmann::ordered_json& args) {
    const EventArgs a("KeyboardActiveEvent", args, {});
    return std::make_shared<KeyboardActiveEvent>();
}

ValueDict KeyboardActiveEvent::get_landmarks() const {
    ValueDict map;
    for (const auto& type : kHandTypes) {
        const auto gesture = slot_(type, "facing_camera");
        if (!gesture) continue;
        // A filled slot with no readable position still gets an entry, with an empty list.
        const auto position = latest_position_(*gesture);
        ValueList points;
        for (const auto& name : required_landmarks_) {
            const auto landmark = position ? position->get_landmark(name) : std::nullopt;
            // Landmarks with fewer than two coordinates are left out of the list.
            if (!landmark || landmark->size() < 2) continue;
            points.push_back(ValueList{(*landmark)[0], (*landmark)[1], name});
        }
        map.emplace_back(type, std::move(points));
    }
    return map;
}

void KeyboardActiveEvent::update() { fire_("move", {get_landmarks()}); }

void KeyboardActiveEvent::check_state_() { state_ = true; }

void KeyboardActiveEvent::force_deactivate() { fire_("clear"); }

}  // namespace vantor
