#pragma once
// Distances on a hand position read through its landmarks, in the hand's unit of length, the
// palm height: the one definition the hand position and the hand events share. No value when a
// landmark is missing, so an event skips a frame rather than reading a hand that is not there.

#include <optional>
#include <string>

namespace vantor {

class Position;

// Euclidean over every coordinate of the two landmarks; no value when either is missing or
// their coordinate counts differ.
std::optional<double> landmarks_distance(const Position& position, const std::string& name1,
                                         const std::string& name2);

// The distance of "middle_base" and "wrist": grows as the hand comes nearer the camera.
std::optional<double> palm_height(const Position& position);

}  // namespace vantor
