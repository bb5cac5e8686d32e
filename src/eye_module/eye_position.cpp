/*
 * Turns one frame's eye landmark map into primitives: at construction "gaze" and "nose3d" become
 * true when "eye_gaze" and "nose3D" hold values, and lookups answer no value for unknown names.
 */
#include "eye_module/eye_position.hpp"

#include <utility>

namespace vantor {

EyePosition::EyePosition(std::shared_ptr<const LandmarkMap> raw_eye_data,
                         const std::optional<PrimitiveNames>& used_primitives)
    : landmarks_(std::move(raw_eye_data)), used_primitives_(used_primitives) {
    // A null map leaves no primitives, so get_primitive answers no value for both.
    if (landmarks_) calculate_gaze_nose3d();
}

std::size_t EyePosition::landmark_length(const std::string& name) const {
    const auto value = get_landmark(name);
    // A missing landmark counts as 0, like an empty one: an empty "nose3D" makes "nose3d" false.
    return value ? value->size() : 0;
}

void EyePosition::calculate_gaze_nose3d() {
    primitives_["gaze"] = landmark_length("eye_gaze") != 0;
    primitives_["nose3d"] = landmark_length("nose3D") != 0;
}

std::optional<bool> EyePosition::get_primitive(const std::string& name) const {
    const auto it = primitives_.find(name);
    if (it == primitives_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<double>> EyePosition::get_landmark(const std::string& name) const {
    if (!landmarks_) return std::nullopt;
    const auto it = landmarks_->find(name);
    if (it == landmarks_->end()) return std::nullopt;
    return it->second;
}

PrimitiveNames EyePosition::get_primitives_names() const {
    // No names given: an empty list.
    return used_primitives_.value_or(PrimitiveNames{});
}

}  // namespace vantor
