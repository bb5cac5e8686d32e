#pragma once
// The face measures of one frame, from its 68 face-model points: mouth width, eyebrow raise,
// mouth and eye openness, head turn. All but the jaw width are ratios, so they do not depend on
// the size of the face in the image.

#include <array>
#include <memory>
#include <nlohmann/ordered_map.hpp>
#include <string>

#include "core/raw_data.hpp"

namespace vantor {

// Measure name to value, in the order they are computed.
using Biometrics = nlohmann::ordered_map<std::string, double>;

class HeadBiometrics {
  public:
    struct Point {
        double x;
        double y;
    };

    // `landmarks`: the "head" landmarks ("0" to "67" as (x, y) pixels), or nullptr for none,
    // which computes nothing. A missing point is a KeyError naming it, one with fewer than two
    // coordinates a ValueError naming it. A zero denominator is no error: the measure is an
    // infinity or NaN.
    explicit HeadBiometrics(std::shared_ptr<const LandmarkMap> landmarks);

    // "jaw_width" (pixels), "mouth_width_ratio", "distance_bw_eye_and_eyebrows", "mar", "ear",
    // "head_turn_ratio"; empty without landmarks.
    const Biometrics& get_biometrics() const { return biometrics_; }

    // (d(p1, p5) + d(p2, p4)) / (2 d(p0, p3)) of the six eye points p0 to p5.
    static double eye_aspect_ratio(const std::array<Point, 6>& eye);
    // (d(m13, m19) + d(m14, m18) + d(m15, m17)) / (2 d(m12, m16)) of the twenty mouth points
    // m0 (point 48) to m19 (point 67): the inner lips' openings over their corners' distance.
    static double mouth_aspect_ratio(const std::array<Point, 20>& mouth);

  private:
    Point point(int number) const;
    double distance(int a, int b) const;
    template <std::size_t N>
    std::array<Point, N> points_from(int first) const;

    void add_jaw_mouth_width_ratio();
    void add_left_and_right_eye_brow_distance();
    void add_mar();
    void add_ear();
    void add_head_turn_ratio();

    std::shared_ptr<const LandmarkMap> landmarks_;
    Biometrics biometrics_;
};

}  // namespace vantor
