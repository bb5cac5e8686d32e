#pragma once
// The landmarks found in one camera frame, grouped by body part ("Left", "Right", "head", ...).

#include <memory>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vantor {

// [x, y] or [x, y, z] in the detector's units; no value for a landmark without coordinates
// (the speech detector stores its phrase as a landmark name).
using Coordinates = std::optional<std::vector<double>>;

// Landmark name to coordinates, in the order the detector added them.
using LandmarkMap = nlohmann::ordered_map<std::string, Coordinates>;

class RawData {
  public:
    RawData() = default;

    // Creates the body part on its first landmark; a repeated name replaces the coordinates.
    void add_landmark(const std::string& bodypart_name, const std::string& landmark_name,
                      Coordinates coordinates);

    // Takes over every body part of `raw_data`, sharing its landmark maps (no copy). Throws
    // RuntimeError, changing nothing, when a body part is in both.
    void combine(const RawData& raw_data);

    std::unordered_set<std::string> get_bodyparts() const;

    // The body part's landmark map itself (shared, not copied), or nullptr when no landmark of
    // that body part was added in this frame.
    std::shared_ptr<const LandmarkMap> get_data(const std::string& bodypart_name) const;

    // No value when the body part or the landmark is absent, or when the landmark was stored
    // without coordinates.
    Coordinates get_landmark(const std::string& bodypart_name,
                             const std::string& landmark_name) const;

  private:
    nlohmann::ordered_map<std::string, std::shared_ptr<LandmarkMap>> data_;
};

}  // namespace vantor
