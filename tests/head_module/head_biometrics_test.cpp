// The face measures on synthetic landmark maps.
#include "head_module/head_biometrics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.hpp"
#include "head_fixtures.hpp"

namespace vantor::head_biometrics_test {
namespace {

using testing::face_landmarks;
using testing::FaceShape;

// Stores a two-component point under its index written as a string, the key form the landmark map
// uses.
void set(LandmarkMap& map, int point, double x, double y) {
    map[std::to_string(point)] = std::vector<double>{x, y};
}

TEST(HeadBiometrics, MeasuresTheKnownShapes) {
    auto map = face_landmarks();
    // Only x counts for the widths: the y of 49 and 55 differ on purpose.
    set(*map, 3, 100, 5);
    set(*map, 15, 300, 400);
    set(*map, 49, 170, 150);
    set(*map, 55, 230, 171);
    // Eyebrow distances 20, 18, 20, 18 over a jaw of 200.
    set(*map, 20, 150, 60);
    set(*map, 21, 160, 62);
    set(*map, 25, 280, 60);
    set(*map, 24, 270, 62);
    // Turn ratio: 3 at (40, 100) against 13 at (160, 100).
    HeadBiometrics centred(map);
    // Widths come from x alone: jaw 300 − 100 = 200, and mouth (230 − 170) / 200 = 0.3. The
    // eyebrow distances average 19, giving 19 / 200 = 0.095.
    const auto& b = centred.get_biometrics();
    EXPECT_EQ(b.at("jaw_width"), 200);
    EXPECT_DOUBLE_EQ(b.at("mouth_width_ratio"), 0.3);
    EXPECT_DOUBLE_EQ(b.at("distance_bw_eye_and_eyebrows"), 0.095);
    EXPECT_DOUBLE_EQ(b.at("mar"), 30.0 / 200);
    EXPECT_DOUBLE_EQ(b.at("ear"), 12.0 / 40);

    // The measures come out in insertion order, not alphabetically, and that order is part of the
    // expected result.
    std::vector<std::string> keys;
    for (const auto& [key, value] : b) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"jaw_width", "mouth_width_ratio",
                                              "distance_bw_eye_and_eyebrows", "mar", "ear",
                                              "head_turn_ratio"}));

    struct TurnCase {
        double nose_x;
        double ratio;
    };
    // The expected ratio is the nose's distance to point 3 over its distance to point 13. A nose
    // at x 100 gives 60 / 60 = 1; at x 70 it gives 30 / 90.
    for (const auto& c : {TurnCase{100, 1.0}, TurnCase{70, 30.0 / 90}}) {
        SCOPED_TRACE(c.nose_x);
        set(*map, 3, 40, 100);
        set(*map, 13, 160, 100);
        set(*map, 33, c.nose_x, 100);
        EXPECT_DOUBLE_EQ(HeadBiometrics(map).get_biometrics().at("head_turn_ratio"), c.ratio);
    }
}

TEST(HeadBiometrics, AspectRatiosOfTheFeatureShapes) {
    using P = HeadBiometrics::Point;
    // The gaps between (1,−1) and (1,1) and between (2,−1) and (2,1) sum to 4, over twice the
    // width 3: 4 / 6.
    const std::array<P, 6> eye{P{0, 0}, P{1, -1}, P{2, -1}, P{3, 0}, P{2, 1}, P{1, 1}};
    EXPECT_NEAR(HeadBiometrics::eye_aspect_ratio(eye), 4.0 / 6, 1e-12);

    std::array<P, 20> mouth{};
    mouth[12] = {0, 0};
    mouth[16] = {10, 0};
    mouth[13] = {2, 0};
    mouth[19] = {2, 3};
    mouth[14] = {5, 0};
    mouth[18] = {5, 4};
    mouth[15] = {8, 0};
    mouth[17] = {8, 5};
    // The gaps 3, 4 and 5 between points 13–19, 14–18 and 15–17 sum to 12, over twice the width 10
    // between points 12 and 16: 12 / 20.
    EXPECT_DOUBLE_EQ(HeadBiometrics::mouth_aspect_ratio(mouth), 12.0 / 20);

    // Which eye is measured first does not matter: two different eyes, then swapped.
    auto map = face_landmarks();
    set(*map, 37, 130, 70);
    const double ear = HeadBiometrics(map).get_biometrics().at("ear");
    EXPECT_NE(ear, 12.0 / 40);
    // Swapping the six points 36–41 with 42–47 must give exactly the same ear as before the swap.
    for (int i = 0; i < 6; ++i) {
        std::swap((*map)[std::to_string(42 + i)], (*map)[std::to_string(36 + i)]);
    }
    EXPECT_EQ(HeadBiometrics(map).get_biometrics().at("ear"), ear);
}

// A zero jaw width makes both ratios taken over the jaw infinite, while jaw_width itself reads 0.
TEST(HeadBiometrics, ZeroDenominatorsGiveInfinityOrNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    FaceShape shape;
    shape.jaw_right = shape.jaw_left;  // jaw width 0
    auto map = face_landmarks(shape);
    auto b = HeadBiometrics(map).get_biometrics();
    EXPECT_EQ(b.at("jaw_width"), 0);
    EXPECT_EQ(b.at("mouth_width_ratio"), inf);
    EXPECT_EQ(b.at("distance_bw_eye_and_eyebrows"), inf);

    // One eyebrow on its eye too: 0 / 0 in one mean makes it NaN.
    set(*map, 20, 150, 80);
    set(*map, 21, 160, 80);
    EXPECT_TRUE(
        std::isnan(HeadBiometrics(map).get_biometrics().at("distance_bw_eye_and_eyebrows")));

    // Coinciding inner lip corners and eye corners; nose bottom on point 13; a closed mouth of
    // zero width.
    shape = FaceShape{};
    shape.turn_point = shape.nose_bottom;
    shape.mouth_width = 0;
    map = face_landmarks(shape);
    set(*map, 64, 150, 160);
    set(*map, 39, 120, 80);
    set(*map, 45, 240, 80);
    // With these coinciding points, mar, ear and head_turn_ratio each divide a nonzero value by
    // zero and read infinity. mouth_width_ratio is 0 over a nonzero jaw.
    b = Biometrics(HeadBiometrics(map).get_biometrics());
    EXPECT_EQ(b.at("mar"), inf);
    EXPECT_EQ(b.at("ear"), inf);
    EXPECT_EQ(b.at("head_turn_ratio"), inf);
    EXPECT_EQ(b.at("mouth_width_ratio"), 0);
    set(*map, 61, 150, 160);
    set(*map, 67, 150, 160);
    set(*map, 62, 150, 160);
    set(*map, 66, 150, 160);
    set(*map, 63, 150, 160);
    set(*map, 65, 150, 160);
    // Putting all six inner lip points on one spot as well makes mar 0 / 0, hence NaN.
    EXPECT_TRUE(std::isnan(HeadBiometrics(map).get_biometrics().at("mar")));
}

// A null landmark map yields an empty measure map, not an error.
TEST(HeadBiometrics, WithoutLandmarksNothingIsMeasured) {
    EXPECT_TRUE(HeadBiometrics(nullptr).get_biometrics().empty());
}

// A missing point throws KeyError, and a value with fewer than two coordinates throws ValueError;
// both messages must name the point.
TEST(HeadBiometrics, BadLandmarkMapsAreErrorsNamingThePoint) {
    auto missing = face_landmarks();
    missing->erase("55");
    try {
        HeadBiometrics b(missing);
        ADD_FAILURE() << "accepted";
    } catch (const KeyError& e) {
        EXPECT_NE(std::string(e.what()).find("55"), std::string::npos) << e.what();
    }
    for (const Coordinates& short_value :
         {Coordinates{}, Coordinates{std::vector<double>{}}, Coordinates{{7.0}}}) {
        auto map = face_landmarks();
        (*map)["44"] = short_value;
        try {
            HeadBiometrics b(map);
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find("44"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace vantor::head_biometrics_test
