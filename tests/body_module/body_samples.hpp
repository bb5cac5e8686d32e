#pragma once
// Shared helpers of the body tests: a data folder whose ml_models/body is the test's own,
// poses from the figure library, and landmark maps as the body detector delivers them.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "body_module/body_position.hpp"
#include "body_module/classification/pose_classification.hpp"
#include "core/numeric.hpp"
#include "core/raw_data.hpp"
#include "figure.hpp"
#include "support/source_dir.hpp"
#include "support/temp_data.hpp"

namespace vantor::testing {

// A temporary data folder whose ml_models is a real folder (its own body/, a link to the
// repository's mediapipe/), so sample files written here never reach the repository.
class SampleDataDir {
  public:
    SampleDataDir() {
        namespace fs = std::filesystem;
        const fs::path models = data_.path() / "ml_models";
        fs::remove(models);  // the link TempDataDir made
        fs::create_directories(models / "body" / "no_equipment");
        fs::create_directories(models / "body" / "equipment");
        const fs::path mediapipe = fs::path(VANTOR_SOURCE_DIR) / "data" / "ml_models" / "mediapipe";
        if (fs::exists(mediapipe)) fs::create_directory_symlink(mediapipe, models / "mediapipe");
        BodyPosition::reset_class_state_for_testing();
    }
    ~SampleDataDir() { BodyPosition::reset_class_state_for_testing(); }

    const TempDataDir& data() const { return data_; }
    std::filesystem::path body() const { return data_.path() / "ml_models" / "body"; }
    void write(const std::string& mode, const std::string& file, const std::string& text) const {
        std::ofstream(body() / mode / file, std::ios::binary) << text;
    }

  private:
    TempDataDir data_;
};

inline LandmarkArray to_array(const pose_samples::Landmarks& landmarks) {
    LandmarkArray rows;
    for (const auto& l : landmarks) {
        rows.push_back(
            {static_cast<float>(l[0]), static_cast<float>(l[1]), static_cast<float>(l[2])});
    }
    return rows;
}

// A standing figure, optionally with one leg lifted (0 to 1).
inline pose_samples::Landmarks figure(double left_lift = 0.0, double right_lift = 0.0) {
    pose_samples::Pose pose;
    pose.left_leg.hip_flexion = 70.0 * left_lift;
    pose.left_leg.knee_flexion = 90.0 * left_lift;
    pose.right_leg.hip_flexion = 70.0 * right_lift;
    pose.right_leg.knee_flexion = 90.0 * right_lift;
    return pose_samples::render({}, pose, {});
}

inline std::string csv_row(const std::string& name, const LandmarkArray& rows) {
    std::string text = name;
    for (const auto& r : rows) {
        for (const float v : r) {
            text += ',';
            text += format_real(static_cast<double>(v));
        }
    }
    return text + "\n";
}

// The detector's body data: 33 pose landmarks, then the five extremities (copies of pose
// landmarks 0, 16, 15, 28, 27).
inline std::shared_ptr<LandmarkMap> body_map(const pose_samples::Landmarks& l,
                                             bool pose_landmarks = true) {
    const auto& names = BodyPosition::body_landmark_names();
    auto map = std::make_shared<LandmarkMap>();
    if (pose_landmarks) {
        for (std::size_t i = 0; i < 33; ++i)
            (*map)[names[i]] = std::vector<double>(l[i].begin(), l[i].end());
    }
    const int copies[5] = {0, 16, 15, 28, 27};
    for (int k = 0; k < 5; ++k) {
        const auto& src = l[static_cast<std::size_t>(copies[k])];
        (*map)[names[33 + static_cast<std::size_t>(k)]] =
            std::vector<double>(src.begin(), src.end());
    }
    return map;
}

}  // namespace vantor::testing
