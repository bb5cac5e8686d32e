/*
 * Both measures read landmarks through Position::get_landmark and return no value instead of
 * throwing. The distance itself is dist from hand_position.
 */
#include "hand_module/hand_measures.hpp"

#include "core/position.hpp"
#include "hand_module/hand_position.hpp"

namespace vantor {

std::optional<double> landmarks_distance(const Position& position, const std::string& name1,
                                         const std::string& name2) {
    const auto a = position.get_landmark(name1);
    const auto b = position.get_landmark(name2);
    // Checking the sizes first keeps dist from throwing its ValueError.
    if (!a || !b || a->size() != b->size()) return std::nullopt;
    return dist(*a, *b);
}

std::optional<double> palm_height(const Position& position) {
    return landmarks_distance(position, "middle_base", "wrist");
}

}  // namespace vantor
