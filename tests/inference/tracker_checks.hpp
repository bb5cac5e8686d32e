#pragma once
// What the hand and pose tracker tests share: the reference pipeline's output for a photo and
// the distance of the tracked points from it, the ways to sample a crop, frames with nobody in
// them, the refusal of bad options and of a folder without the models, and trackers run on
// threads of their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "inference/mediapipe/image_crop.hpp"
#include "inference/model_files.hpp"
#include "support/source_dir.hpp"

namespace vantor::inference::testing {

// The reference pipeline's output for one photo: tests/inference/data/<file>.
inline nlohmann::json tracker_reference(const std::string& file) {
    std::ifstream in(std::filesystem::path(VANTOR_SOURCE_DIR) / "tests" / "inference" / "data" /
                     file);
    return nlohmann::json::parse(in);
}

// The photo has the size the reference pipeline saw.
inline ::testing::AssertionResult has_reference_size(const cv::Mat& image,
                                                     const nlohmann::json& reference) {
    const int width = reference["image"]["width"].get<int>();
    const int height = reference["image"]["height"].get<int>();
    if (image.cols == width && image.rows == height) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the photo is " << image.cols << " x " << image.rows
                                         << ", the reference saw " << width << " x " << height;
}

struct LandmarkError {
    // Per point, in fractions of the image diagonal.
    std::vector<double> distance;
    double mean = 0.0;
    double max = 0.0;
};

// Distances of the tracked points from the reference's rows [x, y, ...], in fractions of the
// image diagonal.
template <class Point>
LandmarkError landmark_error(const std::vector<Point>& points, const nlohmann::json& expected,
                             int width, int height) {
    const double diagonal = std::hypot(width, height);
    LandmarkError e;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double d = std::hypot((points[i].x - expected[i][0].get<double>()) * width,
                                    (points[i].y - expected[i][1].get<double>()) * height) /
                         diagonal;
        e.distance.push_back(d);
        e.mean += d;
        e.max = std::max(e.max, d);
    }
    e.mean /= static_cast<double>(expected.size());
    return e;
}

struct CropSamplingMode {
    const char* label;
    mediapipe::CropSampling sampling;
};

// Every way a tracker can sample its crops, the default (texel centres) first.
inline constexpr CropSamplingMode kCropSamplingModes[] = {
    {"texel centres", mediapipe::CropSampling::texel_centres},
    {"pixel corners", mediapipe::CropSampling::pixel_corners},
    {"pixel centres", mediapipe::CropSampling::pixel_centres}};

// A grey frame and a frame of noise, 640 x 480: nobody to find in either.
inline std::vector<cv::Mat> frames_without_anyone() {
    cv::Mat grey(480, 640, CV_8UC3, cv::Scalar(128, 128, 128));
    cv::Mat noise(480, 640, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));
    return {grey, noise};
}

template <class Options>
struct OptionsCase {
    const char* label;
    Options options;
    const char* message;  // a part of the ValueError's message
};

// The confidence checks both trackers make, on otherwise sound options.
template <class Options>
std::vector<OptionsCase<Options>> confidence_cases(const Options& sound) {
    std::vector<OptionsCase<Options>> cases = {{"detection", sound, "min_detection_confidence"},
                                               {"tracking", sound, "min_tracking_confidence"}};
    cases[0].options.min_detection_confidence = 1.5;
    cases[1].options.min_tracking_confidence = -0.1;
    return cases;
}

// Each case's options are refused with a ValueError naming what is wrong; sound options with a
// folder that has no models with a FileNotFoundError naming `first_model`, the file read first.
template <class Tracker, class Options>
void expect_refused(const std::vector<OptionsCase<Options>>& cases, const Options& sound,
                    const std::string& first_model) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            Tracker tracker(::vantor::testing::mediapipe_dir(), c.options);
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    try {
        Tracker tracker("/nonexistent/models", sound);
        ADD_FAILURE() << "accepted";
    } catch (const FileNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find(first_model), std::string::npos) << e.what();
    }
}

// Two trackers made and run at once, each on a thread of its own, as module workers run them;
// what each found in `image`.
template <class Tracker, class Options>
auto process_on_two_threads(const Options& options, const cv::Mat& image) {
    std::vector<decltype(std::declval<Tracker&>().process(image))> found(2);
    {
        std::vector<std::jthread> workers;
        for (auto& out : found) {
            workers.emplace_back([&out, &options, &image] {
                Tracker tracker(::vantor::testing::mediapipe_dir(), options);
                out = tracker.process(image);
            });
        }
    }
    return found;
}

// The points of two runs agree in x and y within `tolerance`.
template <class Point>
void expect_points_near(const std::vector<Point>& got, const std::vector<Point>& expected,
                        double tolerance) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, tolerance) << i;
        EXPECT_NEAR(got[i].y, expected[i].y, tolerance) << i;
    }
}

}  // namespace vantor::inference::testing
