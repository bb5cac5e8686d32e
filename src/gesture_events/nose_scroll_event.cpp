/*
 * Watches the scroll-up and scroll-down head gestures. While either is filled and has been held
 * for the configured frames, it fires "scroll" with the nose's vertical offset from 0.5, times the
 * direction setting. Offsets smaller than 0.05 in size, or not finite, are dropped.
 */
#include "gesture_events/nose_scroll_event.hpp"

#include <cmath>

#include "gesture_events/event_args.hpp"
#include "gesture_events/head_measures.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {
constexpr const char* kScrollUp = "nose_scroll_up_gesture";
constexpr const char* kScrollDown = "nose_scroll_down_gesture";
constexpr double kScrollMiddle = 0.5;
constexpr double kScrollDeadZone = 0.05;
}  // namespace

NoseScrollEvent::NoseScrollEvent()
    : SimpleGestureEvent({kScrollUp, kScrollDown}, {{"scroll", {1}}}, {"head"}),
      n_frames_for_switch_(settings::integer("events/nose_scroll/frames_for_switch")),
      change_direction_(settings::number("events/nose_scroll/change_direction")) {
    gestures_["head"][kScrollUp] = nullptr;
    gestures_["head"][kScrollDown] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> NoseScrollEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("NoseScrollEvent", args, {});
    return std::make_shared<NoseScrollEvent>();
}

std::string NoseScrollEvent::get_active_gesture_() const {
    return slot_("head", kScrollUp) ? kScrollUp : kScrollDown;
}

void NoseScrollEvent::check_state_() {
    state_ = slot_("head", kScrollUp) != nullptr || slot_("head", kScrollDown) != nullptr;
}

void NoseScrollEvent::update() {
    const auto gesture = slot_("head", get_active_gesture_());
    // The frames held are those of the chosen gesture, so switching between up and down waits on
    // the new gesture's own count.
    if (!gesture || gesture->get_frames_held() < n_frames_for_switch_) return;
    const auto nose = nose_point(*gesture);
    if (!nose) return;
    // For example, nose y 0.7 with a direction of −1 gives −0.2, while y 0.52 gives 0.02, which
    // falls inside the dead zone.
    const double speed = ((*nose)[1] - kScrollMiddle) * change_direction_;
    if (!std::isfinite(speed) || std::fabs(speed) < kScrollDeadZone) return;
    fire_("scroll", {speed});
}

}  // namespace vantor
