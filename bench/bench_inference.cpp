// Milliseconds per inference of each tracking model on the fast executor, 1 and 2 threads: the
// MediaPipe models and the model-zoo IR networks (support/fixture_files.hpp says where they are;
// the two without published weights there run on synthetic weights). Each also reports its
// median run as "p50_ms". BM_RegionCrop times the crop of a rotated region into a 256×256 input
// tensor, with the texture fetch and with OpenCV's warp, one thread each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "inference/mediapipe/image_crop.hpp"
#include "inference/network.hpp"
#include "support/fixture_files.hpp"
#include "support/ir_synthetic_weights.hpp"

namespace {

using vantor::inference::Network;

const char* const kModels[] = {
    "palm_detection_lite", "palm_detection_full", "hand_landmark_lite", "hand_landmark_full",
    "pose_detection",      "pose_landmark_lite",  "pose_landmark_full", "pose_landmark_heavy",
};

struct IrModel {
    const char* name;
    const char* path;  // within the model-zoo folder
    bool synthetic;    // weights not at hand: written by the benchmark
};

const IrModel kIrModels[] = {
    {"face-detection-retail-0004", "face-detection-retail-0004/FP32/face-detection-retail-0004.xml",
     false},
    {"head-pose-estimation-adas-0001",
     "head-pose-estimation-adas-0001/FP16/head-pose-estimation-adas-0001.xml", false},
    {"gaze-estimation-adas-0002", "gaze-estimation-adas-0002/FP16/gaze-estimation-adas-0002.xml",
     false},
    {"facial-landmarks-35-adas-0002",
     "facial-landmarks-35-adas-0002/FP32/facial-landmarks-35-adas-0002.xml", true},
    {"human-pose-estimation-3d-0001", "human-pose-estimation-3d-0001/human-pose-estimation-3d.xml",
     true},
};

// A copy of the graph with synthetic weights beside it, in the temporary folder.
std::filesystem::path with_synthetic_weights(const std::filesystem::path& xml,
                                             const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "vantor-bench-ir";
    std::filesystem::create_directories(dir);
    const auto copy = dir / (name + ".xml");
    std::filesystem::copy_file(xml, copy, std::filesystem::copy_options::overwrite_existing);
    const auto bytes = vantor::testing::ir_synthetic_weights(xml);
    std::ofstream(dir / (name + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return copy;
}

void time_runs(benchmark::State& state, Network& net) {
    std::vector<std::vector<float>> inputs;
    std::vector<std::span<const float>> views;
    for (const auto& info : net.inputs()) {
        std::vector<float> v(info.element_count());
        for (size_t i = 0; i < v.size(); ++i) v[i] = 0.5f + 0.4f * std::sin(0.01f * i);
        inputs.push_back(std::move(v));
    }
    for (const auto& v : inputs) views.emplace_back(v);
    net.run(views);  // warm up caches and worker threads
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto& out = net.run(views);
        benchmark::DoNotOptimize(out.front().data());
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    if (!times.empty()) {
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        state.counters["p50_ms"] = times[times.size() / 2];
    }
}

void run_ir_model(benchmark::State& state, const IrModel& model) {
    const auto graph = vantor::testing::omz_file(model.path);
    if (const auto why = vantor::testing::missing_fixture(graph)) {
        state.SkipWithError(why->c_str());
        return;
    }
    const auto path = model.synthetic ? with_synthetic_weights(graph, model.name) : graph;
    auto net = Network::load(path, {.threads = static_cast<int>(state.range(0))});
    if (model.synthetic) {
        std::filesystem::remove(path);
        std::filesystem::remove(std::filesystem::path(path).replace_extension(".bin"));
    }
    time_runs(state, *net);
}

void run_model(benchmark::State& state, const std::string& name) {
    const auto path = vantor::testing::mediapipe_model(name);
    if (const auto why = vantor::testing::missing_fixture(path)) {
        state.SkipWithError(why->c_str());
        return;
    }
    auto net = Network::load(path, {.threads = static_cast<int>(state.range(0))});
    time_runs(state, *net);
}

// A 640×480 RGB frame of noise, a hand-sized region turned by 0.3 rad, into 0..1 as the hand
// models take it.
void BM_RegionCrop(benchmark::State& state, vantor::mediapipe::CropSampling sampling) {
    cv::setNumThreads(1);
    cv::Mat frame(480, 640, CV_8UC3);
    cv::RNG(7).fill(frame, cv::RNG::UNIFORM, 0, 256);
    const vantor::mediapipe::NormalizedRect region{0.55, 0.45, 300.0 / 640, 300.0 / 480, 0.3};
    vantor::mediapipe::CropOptions options{256, 256};
    options.sampling = sampling;
    for (auto _ : state) {
        const auto tensor = vantor::mediapipe::crop_to_tensor(frame, region, options);
        benchmark::DoNotOptimize(tensor.values.data());
    }
}
BENCHMARK_CAPTURE(BM_RegionCrop, texel, vantor::mediapipe::CropSampling::texel_centres)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RegionCrop, warp, vantor::mediapipe::CropSampling::pixel_centres)
    ->Unit(benchmark::kMicrosecond);

const bool registered = [] {
    for (const char* name : kModels) {
        benchmark::RegisterBenchmark(name, run_model, std::string(name))
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(2)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const IrModel& model : kIrModels) {
        benchmark::RegisterBenchmark(model.name, run_ir_model, model)
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(2)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
