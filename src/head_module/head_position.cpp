#include "head_module/head_position.hpp"

#include <utility>

#include "core/errors.hpp"
#include "tools/config.hpp"
#include "tools/settings.hpp"

namespace vantor {

HeadPosition::HeadPosition(std::shared_ptr<const LandmarkMap> landmarks,
                           const std::optional<PrimitiveNames>& used_primitives)
    : landmarks_(std::move(landmarks)),
      used_primitives_(used_primitives),
      calibration_metrics_(Config::instance().get_data("modules/head")) {
    if (!calibration_metrics_.is_object()) {
        throw TypeError("Setting \"modules/head\" must be an object");
    }
    if (!landmarks_) return;
    // Copied into a new map and moved in: the ordered map cannot be copy-assigned.
    biometrics_ = Biometrics(HeadBiometrics(landmarks_).get_biometrics());
    calculate_primitives();
}

const std::vector<std::string>& HeadPosition::primitive_names() {
    static const std::vector<std::string> names{
        "smiling",    "open_mouth", "fish_face",  "raise_eye_brow", "eyes_close", "turn_left",
        "turn_right", "nose_point", "nose_right", "nose_left",      "nose_up",    "nose_down"};
    return names;
}

double HeadPosition::threshold(const char* key) const {
    const auto it = calibration_metrics_.find(key);
    if (it == calibration_metrics_.end()) {
        throw KeyError(std::vector<std::string>{"Setting \"modules/head/", key, "\" is missing"});
    }
    if (!it->is_number()) {
        throw TypeError(
            std::vector<std::string>{"Setting \"modules/head/", key, "\" must be a number"});
    }
    return it->get<double>();
}

void HeadPosition::calculate_primitives() {
    // The bounds are inclusive; a NaN measure compares false, so its primitive is false.
    const double width = biometrics_.at("mouth_width_ratio");
    const double mar = biometrics_.at("mar");
    primitives_["smiling"] = width >= threshold("smiling") && mar <= threshold("open_mouth");
    primitives_["open_mouth"] = mar >= threshold("open_mouth");
    primitives_["fish_face"] = width <= threshold("fish_face");
    // The key is spelt "raise_eyebrow", one underscore fewer than the primitive.
    primitives_["raise_eye_brow"] =
        biometrics_.at("distance_bw_eye_and_eyebrows") >= threshold("raise_eyebrow");
    primitives_["eyes_close"] = biometrics_.at("ear") <= threshold("eyes_close");
    const double turn = biometrics_.at("head_turn_ratio");
    primitives_["turn_left"] = turn <= threshold("turn_left");
    primitives_["turn_right"] = turn >= threshold("turn_right");
    primitives_["nose_point"] = true;
    calculate_nose_rlup();
}

void HeadPosition::calculate_nose_rlup() {
    const auto nose = get_landmark("nose_point");
    if (!nose) throw KeyError("Head landmark not found: nose_point");
    if (nose->size() < 2) {
        throw ValueError("Head landmark nose_point needs an x and a y coordinate");
    }
    const double x = (*nose)[0];
    const double y = (*nose)[1];
    const double s = settings::number("events/nose_tracking/nose_box_percentage_size");
    const double cx = settings::number("events/nose_tracking/nose_box_centre_X");
    const double cy = settings::number("events/nose_tracking/nose_box_centre_Y");
    // Strict bounds: a nose on the box's edge is inside. nose_right holds left of the box in
    // the image, whereas turn_left means a shift toward the image-left; the gestures in use
    // are set up for both as they are.
    primitives_["nose_right"] = x < cx - s;
    primitives_["nose_left"] = x > cx + s;
    primitives_["nose_up"] = y < cy - s;
    primitives_["nose_down"] = y > cy + s;
}

std::optional<bool> HeadPosition::get_primitive(const std::string& name) const {
    const auto it = primitives_.find(name);
    if (it == primitives_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<double>> HeadPosition::get_landmark(const std::string& name) const {
    if (!landmarks_) return std::nullopt;
    const auto it = landmarks_->find(name);
    if (it == landmarks_->end()) return std::nullopt;
    return it->second;
}

PrimitiveNames HeadPosition::get_primitives_names() const {
    return used_primitives_.value_or(PrimitiveNames{});
}

}  // namespace vantor
