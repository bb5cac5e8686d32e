#pragma once
// The face in one frame: twelve boolean head primitives (mouth, eyebrows, eyes, head turn, the
// nose point against the nose box) and the frame's face landmarks.

#include <memory>
#include <nlohmann/json.hpp>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/position.hpp"
#include "core/raw_data.hpp"
#include "head_module/head_biometrics.hpp"

namespace vantor {

class HeadPosition : public Position {
  public:
    // `landmarks`: the frame's "head" landmarks, nullptr when no face was found;
    // `used_primitives`: the names the module's gestures use (reported back as they are).
    //
    // Reads "modules/head" in every frame (the store's KeyError when it is missing). With a
    // face it also reads the nose box ("events/nose_tracking/nose_box_percentage_size",
    // "nose_box_centre_X", "nose_box_centre_Y") and computes all twelve primitives. A threshold
    // missing from "modules/head" is a KeyError naming it; a threshold or box value that is
    // not a number is a TypeError naming its key. Settings changed in memory apply to the
    // positions built afterwards.
    HeadPosition(std::shared_ptr<const LandmarkMap> landmarks,
                 const std::optional<PrimitiveNames>& used_primitives = std::nullopt);

    // No value without a face, and for a name outside the twelve.
    std::optional<bool> get_primitive(const std::string& name) const override;
    std::optional<std::vector<double>> get_landmark(const std::string& name) const override;
    // The used set given at construction (empty when none was given), with or without a face.
    PrimitiveNames get_primitives_names() const override;

    // The face measures; empty without a face.
    const Biometrics& get_biometrics() const { return biometrics_; }

    // The twelve primitive names in the order they are computed.
    static const std::vector<std::string>& primitive_names();

  private:
    double threshold(const char* key) const;
    void calculate_primitives();
    void calculate_nose_rlup();

    std::shared_ptr<const LandmarkMap> landmarks_;
    std::optional<PrimitiveNames> used_primitives_;
    nlohmann::ordered_map<std::string, bool> primitives_;
    Biometrics biometrics_;
    // The "modules/head" object as read for this position.
    nlohmann::ordered_json calibration_metrics_;
};

}  // namespace vantor
