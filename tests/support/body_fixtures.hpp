#pragma once
// Body photos of two Debian packages (messi5.jpg and basketball1.png of opencv-doc,
// astronaut.png of python3-skimage), unpacked into .cache/photos/ by scripts/setup.sh.

#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "support/source_dir.hpp"

namespace vantor::testing {

inline std::filesystem::path body_photo(const std::string& name) {
    return std::filesystem::path(VANTOR_SOURCE_DIR) / ".cache" / "photos" / name;
}

// Three-channel BGR, as the camera delivers (basketball1.png is stored greyscale).
inline cv::Mat read_body_photo_bgr(const std::string& name) {
    return cv::imread(body_photo(name).string(), cv::IMREAD_COLOR);
}

inline cv::Mat read_body_photo_rgb(const std::string& name) {
    cv::Mat rgb;
    cv::cvtColor(read_body_photo_bgr(name), rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

}  // namespace vantor::testing

// Skips the current test when the photo has not been fetched.
#define VANTOR_REQUIRE_BODY_PHOTO(name)                                \
    if (!std::filesystem::exists(vantor::testing::body_photo(name))) { \
        GTEST_SKIP() << "photo " << vantor::testing::body_photo(name)  \
                     << " missing: run scripts/setup.sh to fetch it";  \
    }
