// One body frame through hit targets, classifier and smoother with the default samples, and
// the loading of those samples.
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "body_module/body_position.hpp"
#include "body_module/classification/classification_smoothing.hpp"
#include "body_module/classification/pose_classification.hpp"
#include "samples.hpp"

namespace {

using namespace vantor;

// Builds one squat frame for every body landmark name. The fixed seed 5 gives the same frame on
// every run. The first 33 names take the 33 sampled points in order.
std::shared_ptr<LandmarkMap> frame_landmarks() {
    pose_samples::Rng rng(5);
    const auto subject = pose_samples::draw_subject(pose_samples::training_variation(), rng);
    const auto l = pose_samples::sample_landmarks(subject, pose_samples::squat_pose(0.8, 11),
                                                  pose_samples::training_variation(), rng);
    const auto& names = BodyPosition::body_landmark_names();
    auto map = std::make_shared<LandmarkMap>();
    for (std::size_t i = 0; i < 33; ++i)
        (*map)[names[i]] = std::vector<double>(l[i].begin(), l[i].end());
    // The five names after the first 33 reuse sampled points 0, 16, 15, 28 and 27, in that order,
    // so body_landmark_names() must hold at least 38 entries.
    const int copies[5] = {0, 16, 15, 28, 27};
    for (std::size_t k = 0; k < 5; ++k) {
        const auto& src = l[static_cast<std::size_t>(copies[k])];
        (*map)[names[33 + k]] = std::vector<double>(src.begin(), src.end());
    }
    return map;
}

// Sends std::cout into a local string stream while the classifier is built, so its loading output
// is dropped, then puts the previous buffer back.
std::shared_ptr<PoseClassification> load_quietly() {
    std::ostringstream sink;
    auto* old = std::cout.rdbuf(sink.rdbuf());
    auto classifier = std::make_shared<PoseClassification>();
    std::cout.rdbuf(old);
    return classifier;
}

void BM_BodyPositionFrame(benchmark::State& state) {
    // The classifier and smoother are installed once, outside the timed loop, so each iteration
    // times only the BodyPosition construction and the get_primitive lookup.
    BodyPosition::install_classification(load_quietly(), std::make_shared<EMASmoothing>());
    const auto landmarks = frame_landmarks();
    const PrimitiveNames used = {"walking_left",      "walking_right", "squat_down",
                                 "jumping_jack_open", "left_walking",  "up_button"};
    for (auto _ : state) {
        const BodyPosition position(landmarks, used);
        benchmark::DoNotOptimize(position.get_primitive("squat_down"));
    }
    // Reports how many no-equipment samples the installed classifier loaded.
    state.counters["samples"] = static_cast<double>(
        BodyPosition::pose_classification()->no_equipment_pose_samples().size());
}
BENCHMARK(BM_BodyPositionFrame)->Unit(benchmark::kMicrosecond);

void BM_LoadPoseSamples(benchmark::State& state) {
    // Each iteration builds a fresh classifier, so the time covers loading the samples and the
    // std::cout redirection.
    for (auto _ : state) benchmark::DoNotOptimize(load_quietly());
}
BENCHMARK(BM_LoadPoseSamples)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
