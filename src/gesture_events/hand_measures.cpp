/*
 * Computes Euclidean distances between two named landmarks of one position; palm height is the
 * wrist to middle_base span. There is no value when either landmark is missing or the two differ
 * in dimension.
 */
#include "gesture_events/hand_measures.hpp"

#include <cmath>

#include "core/position.hpp"

namespace vantor {

std::optional<double> landmarks_distance(const Position& position, const std::string& name1,
                                         const std::string& name2) {
    const auto a = position.get_landmark(name1);
    const auto b = position.get_landmark(name2);
    if (!a || !b || a->size() != b->size()) return std::nullopt;
    double sum = 0.0;
    for (std::size_t i = 0; i < a->size(); ++i) {
        const double d = (*a)[i] - (*b)[i];
        sum += d * d;
    }
    // For example, (0, 0) and (3, 4) give sqrt(9 + 16) = 5.
    return std::sqrt(sum);
}

std::optional<double> palm_height(const Position& position) {
    return landmarks_distance(position, "middle_base", "wrist");
}

}  // namespace vantor
