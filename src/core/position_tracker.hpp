#pragma once
// Follows one body part from frame to frame and reports which primitive states changed.

#include <memory>
#include <optional>
#include <string>

#include "core/position.hpp"
#include "core/raw_data.hpp"

namespace vantor {

// Used by one module's thread at a time (the caller's or that module's worker); no lock.
class PositionTracker {
  public:
    // `name` is the body part whose landmarks the tracker looks up in each frame.
    PositionTracker(std::string name, PositionFactory position_class);

    // Builds this frame's position (also when the body part is absent) and returns the
    // primitive names whose state changed since the previous update. The current position is
    // replaced only when building and comparing succeeded.
    PrimitiveNames update(const RawData& raw_data,
                          const std::optional<PrimitiveNames>& used_primitives = std::nullopt);

    const std::string& get_name() const { return name_; }

    // nullptr before the first update and after reset.
    std::shared_ptr<Position> get_current_position() const { return current_position_; }

    // Forgets the current position; returns every primitive name it reported.
    PrimitiveNames reset();

  private:
    PrimitiveNames compare_primitives(const std::shared_ptr<Position>& new_position) const;

    std::string name_;
    std::shared_ptr<Position> current_position_;
    PositionFactory position_class_;
};

}  // namespace vantor
