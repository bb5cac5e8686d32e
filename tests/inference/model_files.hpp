#pragma once
// The model files fetched by scripts/setup.sh, and a fixed input to feed them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/source_dir.hpp"

namespace vantor::inference::testing {

inline std::filesystem::path model_dir() {
    return std::filesystem::path(VANTOR_SOURCE_DIR) / "data" / "ml_models" / "mediapipe";
}

inline std::filesystem::path model_path(const std::string& name) {
    // Appended to the path, not to a temporary string: GCC's optimiser misreads the latter as
    // an out-of-bounds copy.
    std::filesystem::path file = model_dir() / name;
    file += ".tflite";
    return file;
}

// A smooth image-like pattern in [0, 1] with some texture, identical on every run.
inline std::vector<float> fixed_input(size_t count, int channels = 3) {
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i) {
        const double pixel = static_cast<double>(i / channels);
        const int c = static_cast<int>(i % channels);
        v[i] = static_cast<float>(0.5 + 0.45 * std::sin(pixel * 0.0137 + c * 1.3) *
                                            std::cos(pixel * 0.00071 + c));
    }
    return v;
}

}  // namespace vantor::inference::testing

// Skips the current test when the model files have not been fetched.
#define VANTOR_REQUIRE_MODEL(path)                                                          \
    if (!std::filesystem::exists(path)) {                                                   \
        GTEST_SKIP() << "model " << (path) << " missing: run scripts/setup.sh to fetch it"; \
    }
