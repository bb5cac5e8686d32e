#pragma once
// The model-zoo IR networks the IR tests read (never committed), and the photos setup.sh
// fetches. The networks sit in shared/ref/omz beside the checkout; without them a test skips
// with the reason, except under CI=true, where their absence is a failure.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/source_dir.hpp"

namespace vantor::inference::testing {

inline std::filesystem::path omz_dir() {
    if (const char* dir = std::getenv("VANTOR_OMZ_DIR")) return dir;
    const std::filesystem::path source(VANTOR_SOURCE_DIR);
    // A clone sits beside shared/; a worktree one folder deeper.
    for (const auto& candidate : {source / ".." / "shared" / "ref" / "omz",
                                  source / ".." / ".." / "shared" / "ref" / "omz"}) {
        std::error_code ec;
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return source / ".." / "shared" / "ref" / "omz";
}

inline std::filesystem::path omz_model(const std::string& relative) { return omz_dir() / relative; }

inline std::filesystem::path photo_path(const std::string& name) {
    return std::filesystem::path(VANTOR_SOURCE_DIR) / ".cache" / "photos" / name;
}

inline bool running_in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

}  // namespace vantor::inference::testing

// Skips the current test when a fixture is absent (fails instead under CI=true).
#define VANTOR_REQUIRE_FIXTURE(path, how)                              \
    if (!std::filesystem::exists(path)) {                              \
        if (::vantor::inference::testing::running_in_ci()) {           \
            FAIL() << "fixture " << (path) << " missing: " << (how);   \
        }                                                              \
        GTEST_SKIP() << "fixture " << (path) << " missing: " << (how); \
    }
