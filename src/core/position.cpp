/*
 * Default bodies of the abstract position: each query and the abstract factory throw
 * NotImplementedError, so only a subclass can answer or be built.
 */
#include "core/position.hpp"

#include "core/errors.hpp"

namespace vantor {

std::optional<bool> Position::get_primitive(const std::string&) const {
    throw NotImplementedError();
}

std::optional<std::vector<double>> Position::get_landmark(const std::string&) const {
    throw NotImplementedError();
}

PrimitiveNames Position::get_primitives_names() const { throw NotImplementedError(); }

// The returned factory ignores both arguments and throws only when it is called, not when it is
// made.
PositionFactory abstract_position_factory() {
    return [](std::shared_ptr<const LandmarkMap>,
              const std::optional<PrimitiveNames>&) -> std::shared_ptr<Position> {
        throw NotImplementedError();
    };
}

}  // namespace vantor
