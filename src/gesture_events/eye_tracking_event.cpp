/*
 * Turns the eye module's gaze gesture into absolute pointer positions. update() takes the newest
 * positions from the gesture, denoise_ averages their gaze and nose landmarks, and get_coor_ maps
 * the averages to screen fractions that go out through move. EyeMode2Event also calls these static
 * helpers, so both modes average and map in the same way.
 */
#include "gesture_events/eye_tracking_event.hpp"

#include <cstddef>

#include "core/position.hpp"
#include "eye_module/eye_calculation.hpp"
#include "gesture_events/event_args.hpp"
#include "platform/system_input.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

// The element-wise mean; empty for no vectors or vectors of unequal lengths.
std::vector<double> eye_mean_of(const std::vector<std::vector<double>>& vectors) {
    // Example: {1, 2} and {3, 4} give {2, 3}, while {1, 2} with {3} gives an empty result.
    if (vectors.empty()) return {};
    const std::size_t length = vectors.front().size();
    std::vector<double> sum(length, 0.0);
    for (const auto& v : vectors) {
        if (v.size() != length) return {};
        for (std::size_t i = 0; i < length; ++i) sum[i] += v[i];
    }
    for (double& s : sum) s /= static_cast<double>(vectors.size());
    return sum;
}

}  // namespace

EyeTrackingEvent::EyeTrackingEvent()
    : SimpleGestureEvent({"gaze_nose3d_gesture"}, {{"move", {2}}}, {"eye"}) {
    gestures_["eye"]["gaze_nose3d_gesture"] = nullptr;
    check_queue_settings_();
}

std::shared_ptr<SimpleGestureEvent> EyeTrackingEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("EyeTrackingEvent", args, {});
    return std::make_shared<EyeTrackingEvent>();
}

void EyeTrackingEvent::check_queue_settings_() {
    // The value read is discarded; the call only checks the setting.
    settings::whole_number("modules/eye/gestures_max_pos_queue", 1);
    num_to_denoise_();
}

int EyeTrackingEvent::num_to_denoise_() {
    return settings::whole_number("modules/eye/num_to_denoise", 0);
}

void EyeTrackingEvent::check_state_() { state_ = slot_("eye", "gaze_nose3d_gesture") != nullptr; }

EyeTrackingEvent::Averages EyeTrackingEvent::denoise_(
    const std::vector<std::shared_ptr<Position>>& position_list) {
    std::vector<std::vector<double>> gazes;
    std::vector<std::vector<double>> noses;
    for (const auto& position : position_list) {
        // A frame without eye data has no position worth reading.
        if (!position) continue;
        // Positions lacking either face-box corner are skipped entirely, so neither their gaze nor
        // their nose point is averaged.
        if (!position->get_landmark("headBox_br") || !position->get_landmark("headBox_tl")) {
            continue;
        }
        // An empty gaze vector is kept, unlike an empty nose point, and any such vector leaves the
        // gaze average empty.
        if (auto gaze = position->get_landmark("eye_gaze")) gazes.push_back(std::move(*gaze));
        if (auto nose = position->get_landmark("nose3D"); nose && !nose->empty()) {
            noses.push_back(std::move(*nose));
        }
    }
    return {eye_mean_of(gazes), eye_mean_of(noses)};
}

std::optional<std::pair<double, double>> EyeTrackingEvent::get_coor_(
    const std::vector<double>& eye_gaze, const std::vector<double>& nose3d,
    platform::SystemInput* system) {
    return Gaze2Screen(system).get_coor(eye_gaze, nose3d);
}

void EyeTrackingEvent::update() {
    const int n = num_to_denoise_();
    const auto gesture = slot_("eye", "gaze_nose3d_gesture");
    if (!gesture) return;
    const auto averages = denoise_(gesture->get_last_n_positions(n));
    if (averages.eye_gaze.empty() || averages.nose3d.empty()) return;
    // When no system input source is bound, the mapping gets a null system.
    const auto system = system_ ? system_() : nullptr;
    const auto point = get_coor_(averages.eye_gaze, averages.nose3d, system.get());
    if (!point) return;
    fire_("move", {point->first, point->second});
}

}  // namespace vantor
