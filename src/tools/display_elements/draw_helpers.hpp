#pragma once
// Small helpers the elements share for turning numbers into pixels and text.

#include <charconv>
#include <cstdint>
#include <opencv2/core/types.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/numeric.hpp"

namespace vantor {

// Truncation toward zero through the checked helper: a non-finite or out-of-range coordinate
// is no value instead of a wild cast.
inline std::optional<cv::Point> to_pixel(double x, double y) {
    const auto px = trunc_to_int(x);
    const auto py = trunc_to_int(y);
    if (!px || !py) return std::nullopt;
    return cv::Point(*px, *py);
}

// The pixel of a stored point: its first two components, truncated; no value when the point
// is missing, short or not drawable.
inline std::optional<cv::Point> corner_pixel(const std::optional<std::vector<double>>& point) {
    if (!point || point->size() < 2) return std::nullopt;
    return to_pixel((*point)[0], (*point)[1]);
}

// An integer in plain decimal digits.
inline std::string decimal(std::int64_t v) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
}

}  // namespace vantor
