#pragma once
// What the head module's tests share: synthetic face landmark maps with chosen measures, and a
// scripted face model that stands in for dlib (the photo and the predictor are fixture files).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/raw_data.hpp"
#include "head_module/face_landmarker.hpp"
#include "support/fixture_files.hpp"

namespace vantor::testing {

// Geometry of a synthetic face, in pixels; each measure is a quotient of whole numbers, so it
// equals the decimal threshold written for it exactly.
struct FaceShape {
    double jaw_left = 100;     // x of point 3
    double jaw_right = 300;    // x of point 15: jaw width 200
    double turn_point = 280;   // x of point 13
    double nose_bottom = 190;  // x of point 33: turn ratio 90 / 90 = 1
    double mouth_width = 60;   // |x(49) - x(55)|: ratio 0.3
    double lip_opening = 10;   // each inner-lip opening; corners 100 apart: mar 3 * 10 / 200
    double lid_opening = 12;   // each lid opening; eye corners 40 apart: ear 12 / 40
    double brow_height = 20;   // each eyebrow point over its eye point: 20 / 200
    std::vector<double> nose_point{0.5, 0.5};
};

// A map as the detector writes it: "0" to "67", then "nose_point".
inline std::shared_ptr<LandmarkMap> face_landmarks(const FaceShape& f = {}) {
    std::vector<std::vector<double>> p(68);
    for (int i = 0; i < 68; ++i) p[i] = {static_cast<double>(i), static_cast<double>(i)};
    p[3] = {f.jaw_left, 100};
    p[15] = {f.jaw_right, 100};
    p[13] = {f.turn_point, 100};
    p[33] = {f.nose_bottom, 100};
    p[49] = {200 - f.mouth_width / 2, 150};
    p[55] = {200 + f.mouth_width / 2, 170};
    // Inner lips: corners 60 and 64, upper 61 to 63 over lower 67 to 65.
    p[60] = {150, 160};
    p[64] = {250, 160};
    for (int k = 0; k < 3; ++k) {
        const double x = 175 + 25 * k;
        p[61 + k] = {x, 160};
        p[67 - k] = {x, 160 + f.lip_opening};
    }
    // Eyes: corners p0 and p3, p1 over p5 and p2 over p4.
    for (int first : {36, 42}) {
        const double x0 = first == 36 ? 120 : 240;
        p[first] = {x0, 80};
        p[first + 3] = {x0 + 40, 80};
        p[first + 1] = {x0 + 10, 80};
        p[first + 5] = {x0 + 10, 80 + f.lid_opening};
        p[first + 2] = {x0 + 30, 80};
        p[first + 4] = {x0 + 30, 80 + f.lid_opening};
    }
    // Eyebrow points straight above the eye points they are measured against.
    for (auto [brow, eye] : {std::pair{20, 38}, {21, 39}, {25, 45}, {24, 44}}) {
        p[brow] = {p[eye][0], p[eye][1] - f.brow_height};
    }
    auto map = std::make_shared<LandmarkMap>();
    for (int i = 0; i < 68; ++i) (*map)[std::to_string(i)] = p[i];
    (*map)["nose_point"] = f.nose_point;
    return map;
}

// Stands in for dlib: answers what the test scripts (no face by default) and counts the images
// it was shown.
struct FaceScript {
    std::optional<FacePoints> points;
    std::atomic<int> calls{0};
    cv::Size last_size;
};

class ScriptedFaceLandmarker : public FaceLandmarker {
  public:
    explicit ScriptedFaceLandmarker(std::shared_ptr<FaceScript> script)
        : script_(std::move(script)) {}

    std::optional<FacePoints> find_first_face(const cv::Mat& grey) override {
        ++script_->calls;
        script_->last_size = grey.size();
        return script_->points;
    }

  private:
    std::shared_ptr<FaceScript> script_;
};

// Face points whose measures are those of `shape` (point i of the face model at row i).
inline FacePoints face_points(const FaceShape& shape = {}) {
    const auto map = face_landmarks(shape);
    FacePoints points;
    for (int i = 0; i < 68; ++i) {
        const auto& v = *map->at(std::to_string(i));
        points[i] = cv::Point(static_cast<int>(v[0]), static_cast<int>(v[1]));
    }
    return points;
}

}  // namespace vantor::testing
