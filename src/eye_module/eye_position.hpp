#pragma once
// The eye module's view of body part "eye" in one frame: the frame's "eye" landmarks and two
// primitives, "gaze" (a gaze vector was estimated) and "nose3d" (a 3-D nose point was found).

#include <memory>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/position.hpp"
#include "core/raw_data.hpp"

namespace vantor {

class EyePosition : public Position {
  public:
    // `raw_eye_data`: the frame's "eye" landmarks (shared, not copied), nullptr when the frame
    // had no face; `used_primitives`: the names the module's gestures use, reported back as
    // they are. With eye data both primitives are computed, whatever the used set says.
    EyePosition(std::shared_ptr<const LandmarkMap> raw_eye_data,
                const std::optional<PrimitiveNames>& used_primitives = std::nullopt);

    // No value without eye data, and for any name but "gaze" and "nose3d".
    std::optional<bool> get_primitive(const std::string& name) const override;
    // The stored array (possibly empty, as "nose3D" without a person); no value without eye
    // data or for a name the frame lacks.
    std::optional<std::vector<double>> get_landmark(const std::string& name) const override;
    // The used set given at construction (empty when none was given).
    PrimitiveNames get_primitives_names() const override;

  private:
    void calculate_gaze_nose3d();
    // The landmark's length; an absent landmark counts as empty.
    std::size_t landmark_length(const std::string& name) const;

    std::shared_ptr<const LandmarkMap> landmarks_;
    std::optional<PrimitiveNames> used_primitives_;
    nlohmann::ordered_map<std::string, bool> primitives_;
};

}  // namespace vantor
