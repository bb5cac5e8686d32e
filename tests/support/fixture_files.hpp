#pragma once
// Where the fixture files of the tests and benchmarks are, and what a missing one means.
//   - The model-zoo IR networks (never committed): shared/ref/omz beside the checkout (a worktree
//     sits one folder deeper), or the folder $VANTOR_OMZ_DIR names.
//   - What scripts/setup.sh fetches: the photos (.cache/photos), the fingerpose hand assets, the
//     MediaPipe models and dlib's predictor (data/ml_models).
// Without one, a test skips with what is missing and how to get it; under CI=true, where
// setup.sh has run and the networks are present, the absence is a failure instead.
//
// The macro is for GoogleTest files; benchmarks read missing_fixture() for their skip reason.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/source_dir.hpp"

namespace vantor::testing {

inline std::filesystem::path omz_dir() {
    if (const char* dir = std::getenv("VANTOR_OMZ_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    const std::filesystem::path source(VANTOR_SOURCE_DIR);
    for (const auto& candidate : {source / ".." / "shared" / "ref" / "omz",
                                  source / ".." / ".." / "shared" / "ref" / "omz"}) {
        std::error_code ec;
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return source / ".." / "shared" / "ref" / "omz";
}

// A file below the model-zoo folder, e.g. "human-pose-estimation-3d-0001/...xml".
inline std::filesystem::path omz_file(const std::string& relative) { return omz_dir() / relative; }

// A network's graph as the model zoo lays it out: <name>/<precision>/<name>.xml.
inline std::filesystem::path omz_network(const std::string& name, const std::string& precision) {
    return omz_dir() / name / precision / (name + ".xml");
}

// The 3-D pose graph (the model zoo has no weights for it here).
inline std::filesystem::path omz_pose_graph() {
    return omz_file("human-pose-estimation-3d-0001/human-pose-estimation-3d.xml");
}

// messi5.jpg and basketball1.png of opencv-doc, astronaut.png of python3-skimage.
inline std::filesystem::path photo_path(const std::string& name) {
    return std::filesystem::path(VANTOR_SOURCE_DIR) / ".cache" / "photos" / name;
}

// The hand photos and the hand GIF of the fingerpose npm package.
inline std::filesystem::path hand_asset(const std::string& name) {
    return std::filesystem::path(VANTOR_SOURCE_DIR) / ".cache" / "npm" / "fingerpose" / "package" /
           "assets" / name;
}

inline std::filesystem::path mediapipe_dir() {
    return std::filesystem::path(VANTOR_SOURCE_DIR) / "data" / "ml_models" / "mediapipe";
}

// A MediaPipe model by its name without ".tflite".
inline std::filesystem::path mediapipe_model(const std::string& name) {
    // Appended to the path, not to a temporary string: GCC's optimiser misreads the latter as
    // an out-of-bounds copy.
    std::filesystem::path file = mediapipe_dir() / name;
    file += ".tflite";
    return file;
}

// dlib's 68-point predictor in the checkout's data folder.
inline std::filesystem::path face_predictor() {
    return std::filesystem::path(VANTOR_SOURCE_DIR) / "data" / "ml_models" / "head" /
           "shape_predictor_68_face_landmarks.dat";
}

inline bool running_in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// How to get a missing file, from where it belongs.
inline std::string how_to_get(const std::filesystem::path& path) {
    const std::string zoo = omz_dir().string();
    if (path.string().starts_with(zoo)) {
        return "the model-zoo IR networks live in shared/ref/omz beside the checkout (or in "
               "$VANTOR_OMZ_DIR)";
    }
    return "run scripts/setup.sh to fetch it";
}

// "fixture <path> missing: <how to get it>", or nothing when the file is there.
inline std::optional<std::string> missing_fixture(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return std::nullopt;
    return "fixture " + path.string() + " missing: " + how_to_get(path);
}

}  // namespace vantor::testing

// Skips the current test when the fixture file is absent (fails instead under CI=true).
#define VANTOR_REQUIRE_FIXTURE(path)                                                \
    do {                                                                            \
        if (const auto vantor_missing = ::vantor::testing::missing_fixture(path)) { \
            if (::vantor::testing::running_in_ci()) FAIL() << *vantor_missing;      \
            GTEST_SKIP() << *vantor_missing;                                        \
        }                                                                           \
    } while (false)
