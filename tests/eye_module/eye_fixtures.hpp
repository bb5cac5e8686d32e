#pragma once
// The eye module's networks for tests, in a temporary data folder laid out as the module reads
// it: the four gaze networks (support/gaze_model_folder.hpp), the landmark graph answering the
// 70 values a test chooses, and optionally the 3-D pose graph with all-zero weights (it then
// finds nobody). Without the model-zoo files a test skips.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/fixture_files.hpp"
#include "support/gaze_model_folder.hpp"
#include "support/ir_synthetic_weights.hpp"
#include "support/temp_data.hpp"

namespace vantor::testing {

// The five face points (fractions of the face box) the landmark graph answers by default:
// the corners of one eye, of the other, and the lip corners; the other 30 points sit mid-box.
inline std::vector<float> eye_landmark_values(std::vector<float> first_ten = {
                                                  0.22f, 0.36f, 0.42f, 0.36f, 0.58f, 0.36f, 0.78f,
                                                  0.36f, 0.36f, 0.78f}) {
    std::vector<float> values(70, 0.5f);
    std::copy(first_ten.begin(), first_ten.end(), values.begin());
    return values;
}

class EyeModelFolder {
  public:
    // Whether the model-zoo files this folder needs are at hand; why not, for the skip.
    static bool available(std::string* why_not = nullptr) {
        std::optional<std::string> why = GazeModelFolder::missing();
        if (!why) why = missing_fixture(omz_pose_graph());
        if (why && why_not) *why_not = *why;
        return !why;
    }

    // Makes the data folder's ml_models a folder of its own (the other models linked), then
    // lays out the four gaze networks, and the 3-D pose graph when `with_pose_graph`.
    explicit EyeModelFolder(const TempDataDir& data,
                            const std::vector<float>& landmarks = eye_landmark_values(),
                            bool with_pose_graph = false)
        : gaze_(data.path(), landmarks) {
        if (!with_pose_graph) return;
        namespace fs = std::filesystem;
        const fs::path dir =
            data.path() / "ml_models" / "eye" / "public" / "human-pose-estimation-3d-0001";
        fs::create_directories(dir);
        fs::create_symlink(omz_pose_graph(), dir / "human-pose-estimation-3d.xml");
        std::vector<uint8_t> zeros = ir_synthetic_weights(omz_pose_graph());
        std::fill(zeros.begin(), zeros.end(), 0);
        std::ofstream(dir / "human-pose-estimation-3d.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(zeros.data()),
                   static_cast<std::streamsize>(zeros.size()));
    }

  private:
    GazeModelFolder gaze_;
};

}  // namespace vantor::testing

// Skips the current test when the model-zoo files are absent (fails instead under CI=true).
#define VANTOR_REQUIRE_EYE_MODELS()                                                   \
    do {                                                                              \
        for (const auto& eye_model : ::vantor::testing::GazeModelFolder::sources()) { \
            VANTOR_REQUIRE_FIXTURE(eye_model);                                        \
        }                                                                             \
        VANTOR_REQUIRE_FIXTURE(::vantor::testing::omz_pose_graph());                  \
    } while (false)
