#pragma once
// Hand photos and the hand GIF of the fingerpose npm package (unpacked by scripts/setup.sh).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/gif_frames.hpp"
#include "support/source_dir.hpp"

namespace vantor::testing {

inline std::filesystem::path hand_asset(const std::string& name) {
    return std::filesystem::path(VANTOR_SOURCE_DIR) / ".cache" / "npm" / "fingerpose" / "package" /
           "assets" / name;
}

}  // namespace vantor::testing

// Skips the current test when the fixture file has not been fetched.
#define VANTOR_REQUIRE_ASSET(path)                                                            \
    if (!std::filesystem::exists(path)) {                                                     \
        GTEST_SKIP() << "fixture " << (path) << " missing: run scripts/setup.sh to fetch it"; \
    }
