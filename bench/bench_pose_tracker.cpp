// Per-frame time of the pose tracker on a 640 × 480 frame (messi5.jpg, moving a pixel per
// frame): tracked frames in video mode and frames that run the pose detector too (static
// mode), on 1 and 2 threads; a whole body landmark detector frame (colour conversion, tracking,
// landmark writing); and the time to load both models. Counters: p50/p90 of the frame times,
// detector runs per frame, and the growth of the heap in use and of the resident set over the
// timed frames (no per-frame growth expected).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench_timing.hpp"
#include "body_module/body_landmark_detector.hpp"
#include "core/raw_data.hpp"
#include "inference/mediapipe/pose_tracker.hpp"
#include "support/fixture_files.hpp"
#include "tracker_frames.hpp"

namespace {

using vantor::mediapipe::PoseTracker;
using vantor::mediapipe::PoseTrackerOptions;

const std::filesystem::path kModels = vantor::testing::mediapipe_dir();
const std::filesystem::path kPhoto = vantor::testing::photo_path("messi5.jpg");

// BGR frames of 640 × 480: the photo on grey, one pixel further right and down per frame.
const std::vector<cv::Mat>& bgr_frames() {
    static const std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> out;
        const cv::Mat photo = cv::imread(kPhoto.string(), cv::IMREAD_COLOR);
        if (photo.empty()) return out;
        for (int k = 0; k < 16; ++k) {
            cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(128));
            const int shift = k < 8 ? k : 15 - k;  // back and forth
            photo.copyTo(frame(cv::Rect(40 + shift, 60 + shift, photo.cols, photo.rows)));
            out.push_back(frame);
        }
        return out;
    }();
    return frames;
}

const std::vector<cv::Mat>& rgb_frames() {
    static const std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> out;
        for (const auto& bgr : bgr_frames()) {
            cv::Mat rgb;
            cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
            out.push_back(rgb);
        }
        return out;
    }();
    return frames;
}

bool inputs_missing(benchmark::State& state) {
    if (bgr_frames().empty() || !std::filesystem::exists(kModels / "pose_detection.tflite") ||
        !std::filesystem::exists(kModels / "pose_landmark_full.tflite")) {
        state.SkipWithError("photo or models missing: run scripts/setup.sh");
        return true;
    }
    return false;
}

// `static_mode`: every frame runs the detector and the landmark model.
void run_tracker(benchmark::State& state, bool static_mode) {
    if (inputs_missing(state)) return;
    const auto& frames = rgb_frames();
    PoseTrackerOptions options;
    options.static_image_mode = static_mode;
    options.smooth_landmarks = !static_mode;
    options.threads = static_cast<int>(state.range(0));
    PoseTracker tracker(kModels, options);
    const auto step = [&](std::size_t i) { benchmark::DoNotOptimize(tracker.process(frames[i])); };
    vantor::tracker_frames::warm_up(frames.size(), step);
    const auto runs_before = tracker.detector_runs();
    vantor::tracker_frames::time_frames(state, frames.size(), step);
    state.counters["detections_per_frame"] =
        static_cast<double>(tracker.detector_runs() - runs_before) /
        static_cast<double>(state.iterations());
}

// The body landmark detector as the body module runs it (video mode, smoothing, 2 threads).
void run_detector(benchmark::State& state) {
    if (inputs_missing(state)) return;
    std::vector<cv::Mat> frames = bgr_frames();
    vantor::BodyLandmarkDetector detector;
    const auto step = [&](std::size_t i) {
        vantor::RawData raw;
        detector.get_raw_data(raw, frames[i]);
        benchmark::DoNotOptimize(raw);
    };
    vantor::tracker_frames::warm_up(frames.size(), step);
    vantor::tracker_frames::time_frames(state, frames.size(), step);
}

// Both models from file to ready networks; "first_ms" is the process's first load, the rest
// find the files in the page cache.
void run_load(benchmark::State& state) {
    if (inputs_missing(state)) return;
    PoseTrackerOptions options;
    options.threads = static_cast<int>(state.range(0));
    double first = -1.0;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        PoseTracker tracker(kModels, options);
        benchmark::DoNotOptimize(tracker);
        const double t = vantor::bench_timing::ms_since(start);
        if (first < 0) first = t;
        ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["first_ms"] = first;
    state.counters["p50_ms"] = ms[ms.size() / 2];
}

const bool registered = [] {
    benchmark::RegisterBenchmark("pose_tracker/load", run_load)
        ->ArgName("threads")
        ->Arg(2)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("pose_tracker/video_tracked", run_tracker, false)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("pose_tracker/detect_every_frame", run_tracker, true)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("body_landmark_detector/frame_640x480", run_detector)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
