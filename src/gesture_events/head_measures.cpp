/*
 * Reads "nose_point" from the newest stored position and returns its first two coordinates. Each
 * step is checked, so a position with no frames, a missing point or a non-finite coordinate gives
 * no value.
 */
#include "gesture_events/head_measures.hpp"

#include <cmath>

#include "core/gesture.hpp"
#include "core/position.hpp"

namespace vantor {

std::optional<std::array<double, 2>> nose_point(const Gesture& gesture) {
    if (gesture.get_frames_stored() == 0) return std::nullopt;
    const auto position = gesture.get_last_position();
    if (!position) return std::nullopt;
    const auto point = position->get_landmark("nose_point");
    // A point with more than two coordinates is accepted; only x and y are read.
    if (!point || point->size() < 2) return std::nullopt;
    const double x = (*point)[0];
    const double y = (*point)[1];
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return std::array<double, 2>{x, y};
}

}  // namespace vantor
