#pragma once
// One body part in one frame: which primitives hold and where its landmarks lie. Each modality
// supplies a subclass; the base answers every query with NotImplementedError.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/raw_data.hpp"

namespace vantor {

using PrimitiveNames = std::unordered_set<std::string>;

class Position {
  public:
    virtual ~Position() = default;
    Position(const Position&) = delete;
    Position& operator=(const Position&) = delete;

    // True or false, or no value when the primitive was not computed (unknown to the modality,
    // or its landmarks are missing). A subclass may compute lazily (mutable cache), but must
    // keep answering as an unchanging value.
    virtual std::optional<bool> get_primitive(const std::string& name) const;
    // No value when the landmark was not given to the position.
    virtual std::optional<std::vector<double>> get_landmark(const std::string& name) const;
    // The names of every primitive this position computes; trackers compare exactly these.
    virtual PrimitiveNames get_primitives_names() const;

  protected:
    // Subclasses are built from (landmarks of the body part or nullptr when it was not
    // detected, the primitive names in use or no value for all) and take no base arguments.
    Position() = default;
};

// A "position class": builds the modality's position from the body part's landmarks (nullptr
// when not detected) and the primitive names in use (no value: compute all).
using PositionFactory = std::function<std::shared_ptr<Position>(
    std::shared_ptr<const LandmarkMap>, const std::optional<PrimitiveNames>&)>;

// The position class of the abstract base: constructing it fails with NotImplementedError.
PositionFactory abstract_position_factory();

// The position class of a subclass constructible from (landmarks, used primitive names).
template <class P>
PositionFactory position_factory_of() {
    return [](std::shared_ptr<const LandmarkMap> landmarks,
              const std::optional<PrimitiveNames>& used) -> std::shared_ptr<Position> {
        return std::make_shared<P>(std::move(landmarks), used);
    };
}

}  // namespace vantor
