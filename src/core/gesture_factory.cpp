/*
 * Decides when a gesture starts and builds it. meets() tests a position against every required
 * primitive state. update() applies that test to the tracker's current position and, on success,
 * passes the gesture class a checker so the new gesture can keep testing later positions against
 * the same shared requirements.
 */
#include "core/gesture_factory.hpp"

#include <utility>

namespace vantor {

namespace {
bool meets(const PrimitiveSet& primitives, const std::shared_ptr<Position>& position) {
    if (!position) return false;
    for (const Primitive& p : primitives) {
        // Stop at the first miss: lazy positions then compute nothing more.
        if (position->get_primitive(p.name) != std::optional<bool>(p.state)) return false;
    }
    return true;
}
}  // namespace

GestureFactory::GestureFactory(std::string name, GestureClass gesture_class,
                               PrimitiveSet primitives)
    : primitives_(std::make_shared<const PrimitiveSet>(std::move(primitives))),
      gesture_class_(std::move(gesture_class)),
      name_(std::move(name)) {}

bool GestureFactory::check_position(const std::shared_ptr<Position>& position) const {
    return meets(*primitives_, position);
}

std::shared_ptr<Gesture> GestureFactory::update(
    const std::shared_ptr<PositionTracker>& tracker) const {
    if (!check_position(tracker->get_current_position())) return nullptr;
    // The lambda captures the shared pointer by value rather than `this`, so the checker never
    // reaches back into the factory object.
    PositionChecker checker = [primitives = primitives_](const std::shared_ptr<Position>& p) {
        return meets(*primitives, p);
    };
    return gesture_class_(name_, std::move(checker), tracker);
}

}  // namespace vantor
