/*
 * Fires "scroll" with a signed speed while the "scroll" gesture has been held for
 * n_frames_for_switch_ frames with the index and middle fingertips close together.
 */
#include "gesture_events/scroll_event.hpp"

#include <cmath>

#include "core/position.hpp"
#include "gesture_events/event_args.hpp"
#include "hand_module/hand_measures.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {
// Where the fingertip rests when the finger is upright: tip 0.15 palm heights above the joint.
constexpr double kNeutralOffset = 0.15;
}  // namespace

ScrollEvent::ScrollEvent()
    : SimpleGestureEvent({"scroll"}, {{"scroll", {1}}}, {"hand"}),
      threshold_(settings::number("events/scroll/index_middle_distance_threshold")),
      movement_threshold_(settings::number("events/scroll/movement_threshold")),
      n_frames_for_switch_(settings::integer("events/scroll/frames_for_switch")) {
    gestures_["hand"]["scroll"] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> ScrollEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("ScrollEvent", args, {});
    return std::make_shared<ScrollEvent>();
}

void ScrollEvent::check_state_() { state_ = slot_("hand", "scroll") != nullptr; }

void ScrollEvent::update() {
    const auto gesture = slot_("hand", "scroll");
    if (!gesture || gesture->get_frames_held() < n_frames_for_switch_) return;
    const auto position = latest_position_(*gesture);
    if (!position) return;
    const auto h = palm_height(*position);
    // Both measures are divided by the palm height, so the thresholds do not depend on how large
    // the hand appears.
    const auto fingers = landmarks_distance(*position, "index_tip", "middle_tip");
    if (!h || !fingers) return;
    // A zero palm height gives no finite ratio: the fingertips do not count as together.
    const bool together = *fingers / *h < threshold_;
    if (!together) return;
    const auto tip = position->get_landmark("middle_tip");
    const auto joint = position->get_landmark("middle_upperj");
    if (!tip || !joint || tip->size() < 2 || joint->size() < 2) return;
    // Example: a fingertip y of 0.3, a joint y of 0.4 and a palm height of 0.5 give -0.1 / 0.5 +
    // 0.15 = -0.05. A speed smaller in size than movement_threshold_ is dropped.
    const double speed = ((*tip)[1] - (*joint)[1]) / *h + kNeutralOffset;
    if (!std::isfinite(speed) || std::fabs(speed) < movement_threshold_) return;
    fire_("scroll", {speed});
}

}  // namespace vantor
