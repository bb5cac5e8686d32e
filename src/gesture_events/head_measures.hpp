#pragma once
// The nose point of a head gesture's newest position: the head events' one reading of the
// face. No value when the gesture has no position yet, the position lacks "nose_point" or the
// point is not two finite numbers, so an event skips that frame instead of indexing it.

#include <array>
#include <optional>

namespace vantor {

class Gesture;

std::optional<std::array<double, 2>> nose_point(const Gesture& gesture);

}  // namespace vantor
