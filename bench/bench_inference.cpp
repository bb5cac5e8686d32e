// Milliseconds per inference of each tracking model on the fast executor, 1 and 2 threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "inference/network.hpp"

namespace {

using vantor::inference::Network;

const char* const kModels[] = {
    "palm_detection_lite", "palm_detection_full", "hand_landmark_lite", "hand_landmark_full",
    "pose_detection",      "pose_landmark_lite",  "pose_landmark_full", "pose_landmark_heavy",
};

void run_model(benchmark::State& state, const std::string& name) {
    const auto path = std::filesystem::path(VANTOR_SOURCE_DIR) / "data" / "ml_models" /
                      "mediapipe" / (name + ".tflite");
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("model missing: run scripts/setup.sh");
        return;
    }
    auto net = Network::load(path, {.threads = static_cast<int>(state.range(0))});
    std::vector<std::vector<float>> inputs;
    std::vector<std::span<const float>> views;
    for (const auto& info : net->inputs()) {
        std::vector<float> v(info.element_count());
        for (size_t i = 0; i < v.size(); ++i) v[i] = 0.5f + 0.4f * std::sin(0.01f * i);
        inputs.push_back(std::move(v));
    }
    for (const auto& v : inputs) views.emplace_back(v);
    net->run(views);  // warm up caches and worker threads
    for (auto _ : state) {
        const auto& out = net->run(views);
        benchmark::DoNotOptimize(out.front().data());
    }
}

const bool registered = [] {
    for (const char* name : kModels) {
        benchmark::RegisterBenchmark(name, run_model, std::string(name))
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
