// Per-frame time of the hand tracker on the fingerpose GIF: tracked frames in video mode (one
// hand), frames that run the palm detector too, and video mode with room for two hands (the
// detector runs on almost every frame, beside the tracked hand or after it). On 1 and 2 threads
// per network, and on the automatic thread count restricted to two cores ("cores:2", the first
// two CPUs of the affinity the program starts with). Counters: p50/p90 of the frame times,
// detector runs per frame, and the growth of the heap in use and of the resident set over the
// timed frames (no per-frame growth expected).
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "inference/mediapipe/hand/hand_tracker.hpp"
#include "inference/thread_budget.hpp"
#include "pinned_cores.hpp"
#include "support/fixture_files.hpp"
#include "support/gif_frames.hpp"
#include "tracker_frames.hpp"

namespace {

using vantor::mediapipe::HandTracker;
using vantor::mediapipe::HandTrackerOptions;

const std::filesystem::path kModels = vantor::testing::mediapipe_dir();

const std::vector<cv::Mat>& rgb_frames() {
    static const std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> out;
        for (const auto& bgr :
             vantor::testing::read_gif_frames(vantor::testing::hand_asset("fingers-lq.gif"))) {
            cv::Mat rgb;
            cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
            out.push_back(rgb);
        }
        return out;
    }();
    return frames;
}

struct Setup {
    // Every frame runs the detector and the landmark model.
    bool static_mode = false;
    int max_num_hands = 1;
    bool detect_beside_tracking = false;
    // Pin to this many cores first (0: as started).
    int cores = 0;
};

// Threads per network from the benchmark's argument; 0 is the hand module's own choice: the
// automatic count of the cores the benchmark runs on, palm search beside tracking allowed.
void run_tracker(benchmark::State& state, Setup setup) {
    const auto& frames = rgb_frames();
    if (frames.empty() || !std::filesystem::exists(kModels / "palm_detection_full.tflite")) {
        state.SkipWithError("GIF or models missing: run scripts/setup.sh");
        return;
    }
    const vantor::bench::PinnedCores pin(setup.cores);
    if (setup.cores > 0 && !pin.pinned()) {
        state.SkipWithError("fewer cores than asked for");
        return;
    }
    vantor::inference::ThreadBudget budget(
        vantor::inference::inference_threads(vantor::inference::usable_cores()));
    HandTrackerOptions options;
    options.static_image_mode = setup.static_mode;
    options.max_num_hands = setup.max_num_hands;
    options.threads = static_cast<int>(state.range(0));
    options.detect_beside_tracking =
        setup.detect_beside_tracking || options.threads == HandTrackerOptions::kAutomaticThreads;
    HandTracker tracker(kModels, options, budget);
    state.counters["threads"] = tracker.options().threads;
    state.counters["beside"] = tracker.options().detect_beside_tracking ? 1 : 0;
    const auto step = [&](std::size_t i) { benchmark::DoNotOptimize(tracker.process(frames[i])); };
    vantor::tracker_frames::warm_up(frames.size(), step);
    const auto runs_before = tracker.detector_runs();
    vantor::tracker_frames::time_frames(state, frames.size(), step);
    state.counters["detections_per_frame"] =
        static_cast<double>(tracker.detector_runs() - runs_before) /
        static_cast<double>(state.iterations());
}

void add(const std::string& name, Setup setup, std::vector<int> threads) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), run_tracker, setup);
    b->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int t : threads) b->Arg(t);
}

const bool registered = [] {
    // The order of the earlier figures: detector and landmarks one after the other.
    add("hand_tracker/video_tracked", {}, {1, 2});
    add("hand_tracker/redetect_every_frame", {.static_mode = true}, {1, 2});
    add("hand_tracker/video_tracked/cores:2", {.cores = 2}, {1, 2, 0});
    add("hand_tracker/redetect_every_frame/cores:2", {.static_mode = true, .cores = 2}, {1, 2, 0});
    // Two hands allowed, one in view: the detector runs beside or after the tracked hand.
    add("hand_tracker/two_allowed/sequential", {.max_num_hands = 2}, {1, 2});
    add("hand_tracker/two_allowed/beside", {.max_num_hands = 2, .detect_beside_tracking = true},
        {1, 2});
    add("hand_tracker/two_allowed", {.max_num_hands = 2}, {0});
    add("hand_tracker/two_allowed/sequential/cores:2", {.max_num_hands = 2, .cores = 2}, {1, 2});
    add("hand_tracker/two_allowed/beside/cores:2",
        {.max_num_hands = 2, .detect_beside_tracking = true, .cores = 2}, {1});
    add("hand_tracker/two_allowed/cores:2", {.max_num_hands = 2, .cores = 2}, {0});
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
