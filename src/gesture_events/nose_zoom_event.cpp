/*
 * Watches the zoom-in and zoom-out head gestures. Once the active one has been held for enough
 * frames, it fires "zoom" with the nose's horizontal offset from 0.5. Offsets below 0.05 in size,
 * or not finite, are dropped.
 */
#include "gesture_events/nose_zoom_event.hpp"

#include <algorithm>
#include <cmath>

#include "gesture_events/event_args.hpp"
#include "gesture_events/head_measures.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {
constexpr const char* kZoomIn = "nose_zoom_in_gesture";
constexpr const char* kZoomOut = "nose_zoom_out_gesture";
constexpr double kZoomMiddle = 0.5;
constexpr double kZoomDeadZone = 0.05;
}  // namespace

NoseZoomEvent::NoseZoomEvent()
    : SimpleGestureEvent({kZoomIn, kZoomOut}, {{"zoom", {1}}}, {"head"}),
      // Shared with the hand zoom; the face needs at least two frames to settle.
      n_frames_for_switch_(std::max(2, settings::integer("events/zoom/frames_for_switch"))) {
    gestures_["head"][kZoomIn] = nullptr;
    gestures_["head"][kZoomOut] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> NoseZoomEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("NoseZoomEvent", args, {});
    return std::make_shared<NoseZoomEvent>();
}

std::string NoseZoomEvent::get_active_gesture_() const {
    // Zoom-in wins when both slots are filled.
    return slot_("head", kZoomIn) ? kZoomIn : kZoomOut;
}

void NoseZoomEvent::check_state_() {
    state_ = slot_("head", kZoomIn) != nullptr || slot_("head", kZoomOut) != nullptr;
}

void NoseZoomEvent::update() {
    const auto gesture = slot_("head", get_active_gesture_());
    if (!gesture || gesture->get_frames_held() < n_frames_for_switch_) return;
    const auto nose = nose_point(*gesture);
    if (!nose) return;
    // The sign comes only from the nose x, not from which gesture holds. For example, x 0.3 gives
    // −0.2, and x 0.46 gives −0.04, which is dropped.
    const double speed = (*nose)[0] - kZoomMiddle;
    if (!std::isfinite(speed) || std::fabs(speed) < kZoomDeadZone) return;
    fire_("zoom", {speed});
}

}  // namespace vantor
