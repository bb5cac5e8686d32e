// Per-frame time of the hand tracker on the fingerpose GIF: tracked frames in video mode (one
// hand) and frames that run the palm detector too, on 1 and 2 threads. Counters: p50/p90 of
// the frame times, detector runs per frame, and the growth of the heap in use and of the
// resident set over the timed frames (no per-frame growth expected).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "../tests/support/gif_frames.hpp"
#include "inference/mediapipe/hand_tracker.hpp"

namespace {

using vantor::mediapipe::HandTracker;
using vantor::mediapipe::HandTrackerOptions;

const std::filesystem::path kModels =
    std::filesystem::path(VANTOR_SOURCE_DIR) / "data" / "ml_models" / "mediapipe";

const std::vector<cv::Mat>& rgb_frames() {
    static const std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> out;
        for (const auto& bgr : vantor::testing::read_gif_frames(
                 std::filesystem::path(VANTOR_SOURCE_DIR) /
                 ".cache/npm/fingerpose/package/assets/fingers-lq.gif")) {
            cv::Mat rgb;
            cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
            out.push_back(rgb);
        }
        return out;
    }();
    return frames;
}

// Bytes the allocator has handed out and not got back, whoever asked.
long long heap_in_use() { return static_cast<long long>(mallinfo2().uordblks); }

long resident_kb() {
    std::ifstream status("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    status >> pages >> resident;
    return resident * 4;
}

// `static_mode`: every frame runs the detector and the landmark model.
void run_tracker(benchmark::State& state, bool static_mode) {
    const auto& frames = rgb_frames();
    if (frames.empty() || !std::filesystem::exists(kModels / "palm_detection_full.tflite")) {
        state.SkipWithError("GIF or models missing: run scripts/setup.sh");
        return;
    }
    HandTrackerOptions options;
    options.static_image_mode = static_mode;
    options.max_num_hands = 1;
    options.threads = static_cast<int>(state.range(0));
    HandTracker tracker(kModels, options);
    // One pass to warm up caches, thread pools and buffers.
    for (const auto& f : frames) benchmark::DoNotOptimize(tracker.process(f));

    std::vector<double> ms;
    ms.reserve(1 << 16);
    const long long heap_before = heap_in_use();
    const long rss_before = resident_kb();
    const auto runs_before = tracker.detector_runs();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tracker.process(frames[i]));
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        i = (i + 1) % frames.size();
    }
    const double n = static_cast<double>(ms.size());
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["detections_per_frame"] =
        static_cast<double>(tracker.detector_runs() - runs_before) / n;
    state.counters["heap_growth_bytes"] = static_cast<double>(heap_in_use() - heap_before);
    state.counters["rss_growth_kb"] = static_cast<double>(resident_kb() - rss_before);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("hand_tracker/video_tracked", run_tracker, false)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("hand_tracker/redetect_every_frame", run_tracker, true)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
