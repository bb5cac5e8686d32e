#pragma once
// The body photos (support/fixture_files.hpp) as the camera delivers them, and in RGB.

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "support/fixture_files.hpp"

namespace vantor::testing {

// Three-channel BGR, as the camera delivers (basketball1.png is stored greyscale).
inline cv::Mat read_body_photo_bgr(const std::string& name) {
    return cv::imread(photo_path(name).string(), cv::IMREAD_COLOR);
}

inline cv::Mat read_body_photo_rgb(const std::string& name) {
    cv::Mat rgb;
    cv::cvtColor(read_body_photo_bgr(name), rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

}  // namespace vantor::testing
