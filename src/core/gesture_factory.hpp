#pragma once
// The requirements of one gesture name within one module.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "core/gesture.hpp"
#include "core/position.hpp"
#include "core/position_tracker.hpp"
#include "core/primitive.hpp"

namespace vantor {

// Used by the thread that runs its module; held by the module and, through the checker, by
// every gesture it made.
class GestureFactory {
  public:
    GestureFactory(std::string name, GestureClass gesture_class, PrimitiveSet primitives);
    GestureFactory(const GestureFactory&) = delete;
    GestureFactory& operator=(const GestureFactory&) = delete;

    // A new gesture when the tracker's current position meets every requirement, else nullptr.
    std::shared_ptr<Gesture> update(const std::shared_ptr<PositionTracker>& tracker) const;

    const std::string& get_name() const { return name_; }

    // False for no position; a primitive that was not computed meets neither state.
    bool check_position(const std::shared_ptr<Position>& position) const;

  private:
    // Shared with the checkers handed to gestures, which outlive the factory's registration.
    std::shared_ptr<const PrimitiveSet> primitives_;
    GestureClass gesture_class_;
    std::string name_;
};

}  // namespace vantor
