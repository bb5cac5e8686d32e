/*
 * Fires "zoom" with the change, from frame to frame, in the distance between two index pinches,
 * one on each hand, once both have been held for n_frames_for_switch_ frames. check_state_
 * requires both slots to be filled, and update returns at once otherwise. This is what lets
 * get_frames_held and get_hands_dist dereference the slots without checking them.
 */
#include "gesture_events/zoom_event.hpp"

#include <algorithm>
#include <cmath>

#include "core/position.hpp"
#include "gesture_events/event_args.hpp"
#include "hand_module/hand_measures.hpp"
#include "tools/settings.hpp"

namespace vantor {

ZoomEvent::ZoomEvent()
    : SimpleGestureEvent({"index_pinch"}, {{"zoom", {1}}}, {"dom_hand", "off_hand"}),
      // At least 2, so that a previous distance of the same pinch pair exists.
      n_frames_for_switch_(std::max(2, settings::integer("events/zoom/frames_for_switch"))),
      movement_threshold_(settings::number("events/zoom/movement_threshold")) {
    gestures_["dom_hand"]["index_pinch"] = nullptr;
    gestures_["off_hand"]["index_pinch"] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> ZoomEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("ZoomEvent", args, {});
    return std::make_shared<ZoomEvent>();
}

void ZoomEvent::check_state_() {
    state_ =
        slot_("dom_hand", "index_pinch") != nullptr && slot_("off_hand", "index_pinch") != nullptr;
}

int ZoomEvent::get_frames_held() const {
    return std::min(slot_("dom_hand", "index_pinch")->get_frames_held(),
                    slot_("off_hand", "index_pinch")->get_frames_held());
}

std::optional<double> ZoomEvent::get_hands_dist() const {
    const auto p1 = latest_position_(*slot_("dom_hand", "index_pinch"));
    const auto p2 = latest_position_(*slot_("off_hand", "index_pinch"));
    if (!p1 || !p2) return std::nullopt;
    const auto t1 = p1->get_landmark("index_tip");
    const auto t2 = p2->get_landmark("index_tip");
    const auto h1 = palm_height(*p1);
    const auto h2 = palm_height(*p2);
    if (!t1 || !t2 || !h1 || !h2 || t1->size() != t2->size()) return std::nullopt;
    double sum = 0.0;
    for (std::size_t i = 0; i < t1->size(); ++i) {
        const double d = (*t1)[i] - (*t2)[i];
        sum += d * d;
    }
    // Dividing by the mean palm height removes the effect of hand size. Example: tips 0.3 apart
    // with palm heights of 0.2 and 0.4 give 0.3 * 2 / 0.6 = 1.0. Heights that sum to 0 give a
    // non-finite value.
    const double dist = std::sqrt(sum) * 2.0 / (*h1 + *h2);
    if (!std::isfinite(dist)) return std::nullopt;
    return dist;
}

void ZoomEvent::update() {
    if (!state_) return;
    const auto hands_dist = get_hands_dist();
    if (!hands_dist) {
        // Without a measure this frame, the next change would span a gap: start over.
        last_hands_dist_.reset();
        return;
    }
    if (get_frames_held() >= n_frames_for_switch_ && last_hands_dist_) {
        // The speed is positive when the tips move apart. Example: a distance of 1.0 last frame
        // and 1.08 now, with a threshold of 0.05, fires zoom(0.08).
        const double speed = *hands_dist - *last_hands_dist_;
        if (std::fabs(speed) > movement_threshold_) fire_("zoom", {speed});
    }
    // The distance is stored every frame it can be measured, even before the frame count is
    // reached, so the first eligible frame has a previous distance to compare against.
    last_hands_dist_ = hands_dist;
}

}  // namespace vantor
