/*
 * Computes head measures from a 68-point face landmark map keyed by the point numbers as decimal
 * strings, and stores them all in biometrics_. The measures are jaw width, mouth width ratio,
 * eye-to-brow distance, mouth and eye aspect ratios and a head turn ratio. The constructor fills
 * them in a fixed order, because the brow distance reads the jaw_width that the first step stores.
 * Every point used needs x and y; a missing or short point throws out of the constructor.
 */
#include "head_module/head_biometrics.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"

namespace vantor {

namespace {

using Point = HeadBiometrics::Point;

double distance_between(const Point& a, const Point& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// First points of the face model's mouth and eye ranges (20 and 6 points).
constexpr int kMouthStart = 48;
constexpr int kRightEyeStart = 36;
constexpr int kLeftEyeStart = 42;

}  // namespace

HeadBiometrics::HeadBiometrics(std::shared_ptr<const LandmarkMap> landmarks)
    : landmarks_(std::move(landmarks)) {
    if (!landmarks_) return;
    add_jaw_mouth_width_ratio();
    add_left_and_right_eye_brow_distance();
    add_mar();
    add_ear();
    add_head_turn_ratio();
}

// The mean of the vertical spans 1–5 and 2–4 over the horizontal span 0–3: spans 2 and 2 over 10
// give 0.2.
double HeadBiometrics::eye_aspect_ratio(const std::array<Point, 6>& eye) {
    const double a = distance_between(eye[1], eye[5]);
    const double b = distance_between(eye[2], eye[4]);
    const double c = distance_between(eye[0], eye[3]);
    return (a + b) / (2.0 * c);
}

// Uses the inner lip points 12–19 of the mouth range (points 60–67): three vertical spans over
// twice the span 12–16. Spans of 3, 3 and 3 over 20 give 0.225.
double HeadBiometrics::mouth_aspect_ratio(const std::array<Point, 20>& mouth) {
    const double a = distance_between(mouth[13], mouth[19]);
    const double b = distance_between(mouth[14], mouth[18]);
    const double c = distance_between(mouth[15], mouth[17]);
    const double d = distance_between(mouth[12], mouth[16]);
    return (a + b + c) / (2.0 * d);
}

// Only x and y are read; further coordinates are ignored.
HeadBiometrics::Point HeadBiometrics::point(int number) const {
    const std::string name = std::to_string(number);
    const auto it = landmarks_->find(name);
    if (it == landmarks_->end()) {
        throw KeyError(std::vector<std::string>{"Head landmark not found: ", name});
    }
    if (!it->second || it->second->size() < 2) {
        throw ValueError(
            std::vector<std::string>{"Head landmark ", name, " needs an x and a y coordinate"});
    }
    return Point{(*it->second)[0], (*it->second)[1]};
}

double HeadBiometrics::distance(int a, int b) const { return distance_between(point(a), point(b)); }

template <std::size_t N>
std::array<Point, N> HeadBiometrics::points_from(int first) const {
    std::array<Point, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = point(first + static_cast<int>(i));
    return out;
}

void HeadBiometrics::add_jaw_mouth_width_ratio() {
    // jaw_width divides both the mouth width and the brow distance, so points 3 and 15 at one x
    // make those measures infinite or NaN.
    const double jaw_width = std::fabs(point(3).x - point(15).x);
    biometrics_["jaw_width"] = jaw_width;
    // Points 49 and 55 lie beside the mouth corners 48 and 54; the thresholds are set for them.
    biometrics_["mouth_width_ratio"] = std::fabs(point(49).x - point(55).x) / jaw_width;
}

void HeadBiometrics::add_left_and_right_eye_brow_distance() {
    // Per side, averages the distances of two brow points to the eye points below them, then
    // scales by jaw width. This must follow add_jaw_mouth_width_ratio, or at() throws.
    double first = (distance(20, 38) + distance(21, 39)) / 2.0;
    double second = (distance(25, 45) + distance(24, 44)) / 2.0;
    const double jaw_width = biometrics_.at("jaw_width");
    first /= jaw_width;
    second /= jaw_width;
    biometrics_["distance_bw_eye_and_eyebrows"] = (first + second) / 2.0;
}

void HeadBiometrics::add_mar() {
    biometrics_["mar"] = mouth_aspect_ratio(points_from<20>(kMouthStart));
}

void HeadBiometrics::add_ear() {
    const double left = eye_aspect_ratio(points_from<6>(kLeftEyeStart));
    const double right = eye_aspect_ratio(points_from<6>(kRightEyeStart));
    // Mean of the two eyes' ratios, over points 36–41 and 42–47.
    biometrics_["ear"] = (left + right) / 2.0;
}

// Distances 40 and 40 give 1; 60 and 30 give 2.
void HeadBiometrics::add_head_turn_ratio() {
    // The jaw width takes point 15, the turn ratio point 13: the thresholds are set for these.
    biometrics_["head_turn_ratio"] = distance(33, 3) / distance(33, 13);
}

}  // namespace vantor
