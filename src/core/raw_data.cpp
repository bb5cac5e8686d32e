/*
 * Stores each body part's landmarks in its own shared map, keyed by body part in insertion order;
 * readers get the map itself or one landmark's coordinates.
 */
#include "core/raw_data.hpp"

#include <utility>

#include "core/errors.hpp"

namespace vantor {

void RawData::add_landmark(const std::string& bodypart_name, const std::string& landmark_name,
                           Coordinates coordinates) {
    // operator[] inserts a null pointer for a new body part, which the next line replaces with an
    // empty map.
    auto& map = data_[bodypart_name];
    if (!map) map = std::make_shared<LandmarkMap>();
    (*map)[landmark_name] = std::move(coordinates);
}

void RawData::combine(const RawData& raw_data) {
    // This first pass only checks, so a clash throws before any body part is taken over.
    for (const auto& entry : raw_data.data_) {
        if (data_.find(entry.first) != data_.end()) {
            throw RuntimeError(
                "Attempt to combine two RawData instances that contain the same body parts");
        }
    }
    for (const auto& entry : raw_data.data_)
        data_.emplace(entry.first, std::shared_ptr<LandmarkMap>(entry.second));
}

std::unordered_set<std::string> RawData::get_bodyparts() const {
    std::unordered_set<std::string> names;
    for (const auto& entry : data_) names.insert(entry.first);
    return names;
}

std::shared_ptr<const LandmarkMap> RawData::get_data(const std::string& bodypart_name) const {
    auto it = data_.find(bodypart_name);
    if (it == data_.end()) return nullptr;
    return it->second;
}

Coordinates RawData::get_landmark(const std::string& bodypart_name,
                                  const std::string& landmark_name) const {
    auto it = data_.find(bodypart_name);
    if (it == data_.end()) return std::nullopt;
    // The stored pointer is non-null here, because add_landmark creates the map on first use and
    // combine copies only such pointers.
    auto lm = it->second->find(landmark_name);
    if (lm == it->second->end()) return std::nullopt;
    return lm->second;
}

}  // namespace vantor
