// The 3-D nose point: parse_poses alone on the 42 x 32 grid of a 640 x 480 frame (1 and 3
// synthetic persons, and a noisy map with many peaks), and nose3d per 640 x 480 frame on the
// model zoo's graph with synthetic weights (network and parsing) on 1 and 2 threads, plus the
// time of one reload. Counters: p50/p95 of the per-iteration times in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "../tests/eye_module/pose3d/pose_fakes.hpp"
#include "bench_timing.hpp"
#include "core/errors.hpp"
#include "eye_module/pose3d/modules/parse_poses.hpp"
#include "eye_module/pose3d/pose3d.hpp"

namespace {

using namespace vantor::pose3d;
namespace fakes = vantor::pose3d::testing;

constexpr int kRows = 32;
constexpr int kCols = 42;

template <typename F>
void timed(benchmark::State& state, F&& body) {
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        ms.push_back(vantor::bench_timing::ms_since(start));
    }
    vantor::bench_timing::report_percentiles(state, std::move(ms));
}

InferenceResults persons(int count) {
    InferenceResults maps = fakes::empty_results(kRows, kCols);
    const int columns[] = {7, 20, 33};
    for (int i = 0; i < count; ++i) {
        fakes::StickFigure f = fakes::standing_figure(columns[i], 3);
        f.col_from = columns[i] - 6;
        f.col_to = columns[i] + 7;
        fakes::draw(maps, f);
    }
    return maps;
}

void BM_ParsePoses(benchmark::State& state) {
    const InferenceResults maps = persons(static_cast<int>(state.range(0)));
    const auto check = parse_poses(maps, 256.0 / 480.0, 8, 512.0f);
    if (check.rows != state.range(0)) {
        state.SkipWithError("the synthetic persons were not all found");
        return;
    }
    timed(state, [&] { benchmark::DoNotOptimize(parse_poses(maps, 256.0 / 480.0, 8, 512.0f)); });
}
BENCHMARK(BM_ParsePoses)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Uniform noise in every map: many peaks per heatmap and many candidate pairs.
void BM_ParsePosesNoise(benchmark::State& state) {
    InferenceResults maps = fakes::empty_results(kRows, kCols);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (ChannelMaps* group : {&maps.features, &maps.heatmaps, &maps.pafs}) {
        for (cv::Mat& m : *group) {
            for (int r = 0; r < m.rows; ++r) {
                for (int c = 0; c < m.cols; ++c) m.at<float>(r, c) = unit(rng);
            }
        }
    }
    timed(state, [&] { benchmark::DoNotOptimize(parse_poses(maps, 256.0 / 480.0, 8, 512.0f)); });
}
BENCHMARK(BM_ParsePosesNoise)->Unit(benchmark::kMillisecond);

// The model zoo graph beside synthetic weights, or why there is none.
const fakes::NetworkFiles* zoo_copy(std::string& why) {
    static fakes::NetworkFiles files;
    static const std::string reason = []() -> std::string {
        if (!std::filesystem::exists(fakes::zoo_graph())) {
            return "fixture " + fakes::zoo_graph().string() + " missing";
        }
        if (!fakes::copy_with_synthetic_weights(fakes::zoo_graph(), files, false)) {
            return "the graph addresses no weights";
        }
        try {
            vantor::inference::Network::load(files.xml());
        } catch (const std::exception& e) {
            return std::string("the IR network cannot load on this build: ") + e.what();
        }
        return "";
    }();
    why = reason;
    return reason.empty() ? &files : nullptr;
}

PoseArgs args_for(const fakes::NetworkFiles& files, int threads) {
    static std::ostringstream quiet;
    PoseArgs args;
    args.model = files.xml();
    args.engine.threads = threads;
    args.engine.out = &quiet;
    return args;
}

void BM_Nose3dNetwork(benchmark::State& state) {
    std::string why;
    const fakes::NetworkFiles* files = zoo_copy(why);
    if (!files) {
        state.SkipWithError(why.c_str());
        return;
    }
    Pose3d pose(args_for(*files, static_cast<int>(state.range(0))));
    cv::Mat frame(480, 640, CV_8UC3);
    cv::randu(frame, 0, 256);
    benchmark::DoNotOptimize(pose.nose3d(frame));  // the reload for 336 x 256 happens here
    timed(state, [&] { benchmark::DoNotOptimize(pose.nose3d(frame)); });
}
BENCHMARK(BM_Nose3dNetwork)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One reload: the network prepared again for another frame size (alternating sizes).
void BM_Nose3dReload(benchmark::State& state) {
    std::string why;
    const fakes::NetworkFiles* files = zoo_copy(why);
    if (!files) {
        state.SkipWithError(why.c_str());
        return;
    }
    InferenceEngineOpenVINO runner(args_for(*files, 2).model, "CPU", args_for(*files, 2).engine);
    const cv::Mat sizes[] = {cv::Mat(256, 336, CV_8UC3, cv::Scalar::all(0)),
                             cv::Mat(256, 448, CV_8UC3, cv::Scalar::all(0))};
    int i = 0;
    timed(state, [&] { benchmark::DoNotOptimize(runner.infer(sizes[i++ % 2])); });
    state.SetLabel("load + one inference per iteration");
}
BENCHMARK(BM_Nose3dReload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
