/*
 * Keeps the last position built for one body part and reports which primitive names differ from
 * it. update builds a position through the position class, compares it with compare_primitives and
 * only then replaces the current one; reset compares against no position.
 */
#include "core/position_tracker.hpp"

#include <utility>

namespace vantor {

PositionTracker::PositionTracker(std::string name, PositionFactory position_class)
    : name_(std::move(name)), position_class_(std::move(position_class)) {}

PrimitiveNames PositionTracker::update(const RawData& raw_data,
                                       const std::optional<PrimitiveNames>& used_primitives) {
    // get_data gives nullptr when the body part is absent from this frame, and the factory still
    // builds a position from that.
    std::shared_ptr<Position> position = position_class_(raw_data.get_data(name_), used_primitives);
    PrimitiveNames changed = compare_primitives(position);
    // Replacing only after the comparison keeps the old position when the factory or a
    // get_primitive call throws.
    current_position_ = std::move(position);
    return changed;
}

PrimitiveNames PositionTracker::reset() {
    PrimitiveNames changed = compare_primitives(nullptr);
    current_position_.reset();
    return changed;
}

PrimitiveNames PositionTracker::compare_primitives(
    const std::shared_ptr<Position>& new_position) const {
    if (!current_position_ && !new_position) return {};
    // Going from no position to one, or back, reports every name of the side that exists, whatever
    // its states.
    if (!current_position_) return new_position->get_primitives_names();
    if (!new_position) return current_position_->get_primitives_names();

    const PrimitiveNames old_names = current_position_->get_primitives_names();
    const PrimitiveNames new_names = new_position->get_primitives_names();
    PrimitiveNames changed;
    // Example: old {a: true, b: false}, new {a: true, c: no value} gives {c, b}, since c is new, b
    // is gone and a is equal.
    for (const auto& name : new_names) {
        if (!old_names.contains(name)) {
            changed.insert(name);
        } else if (new_position->get_primitive(name) != current_position_->get_primitive(name)) {
            // optional<bool> comparison keeps true, false and no value distinct.
            changed.insert(name);
        }
    }
    for (const auto& name : old_names) {
        if (!new_names.contains(name)) changed.insert(name);
    }
    return changed;
}

}  // namespace vantor
