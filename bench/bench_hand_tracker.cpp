// Per-frame time of the hand tracker: on the fingerpose GIF, tracked frames in video mode (one
// hand), frames that run the palm detector too, and video mode with room for two hands (the
// detector runs on almost every frame, beside the tracked hand or after it); and on two hand
// photos side by side, both hands tracked (the detector only at the start). On 1 and 2 threads
// per network, one network after the other or the palm search beside tracking, and on the
// automatic thread plan; each on the cores the program starts with and restricted to two and
// to four of them ("cores:2", the first two CPUs of the affinity the program starts with).
// Counters: p50/p90 of the frame times, hands and detector runs per frame, the threads of a
// network that runs alone and whether the palm search ran beside tracking, and the growth of the
// heap in use and of the resident set over the timed frames (no per-frame growth expected), and
// the heap the tracker took when it was built (its networks' weights and buffers).
// "hand_tracker/paired/...": on two and four cores, the automatic plan and one fixed plan taking
// turns frame by frame, with their p50s and "auto_per_fixed", the ratio to compare plans by on
// a machine whose speed drifts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <opencv2/imgcodecs.hpp>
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

std::vector<cv::Mat> gif_frames() {
    std::vector<cv::Mat> out;
    for (const auto& bgr :
         vantor::testing::read_gif_frames(vantor::testing::hand_asset("fingers-lq.gif"))) {
        cv::Mat rgb;
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        out.push_back(rgb);
    }
    return out;
}

// An open right hand beside a half-curled left one (the photo mirrored), 640 pixels wide, moving
// a few pixels back and forth from frame to frame.
std::vector<cv::Mat> two_hand_frames() {
    const cv::Mat right = cv::imread(vantor::testing::hand_asset("nocurl.jpg").string());
    const cv::Mat left = cv::imread(vantor::testing::hand_asset("halfcurl.jpg").string());
    if (right.empty() || left.empty() || right.size() != left.size()) return {};
    cv::Mat mirrored;
    cv::flip(left, mirrored, 1);
    cv::Mat both;
    cv::hconcat(right, mirrored, both);
    cv::resize(both, both, cv::Size(), 640.0 / both.cols, 640.0 / both.cols, cv::INTER_AREA);
    cv::cvtColor(both, both, cv::COLOR_BGR2RGB);
    std::vector<cv::Mat> out;
    for (int i = 0; i < 16; ++i) {
        const int shift = i < 8 ? i : 15 - i;
        const cv::Matx23d translate(1, 0, shift, 0, 1, shift / 2);
        cv::Mat frame;
        cv::warpAffine(both, frame, cv::Mat(translate), both.size(), cv::INTER_LINEAR,
                       cv::BORDER_REPLICATE);
        out.push_back(frame);
    }
    return out;
}

const std::vector<cv::Mat>& frames(bool two_hands) {
    static const std::vector<cv::Mat> gif = gif_frames();
    static const std::vector<cv::Mat> two = two_hand_frames();
    return two_hands ? two : gif;
}

struct Setup {
    // Every frame runs the detector and the landmark model.
    bool static_mode = false;
    int max_num_hands = 1;
    bool detect_beside_tracking = false;
    // Pin to this many cores first (0: as started).
    int cores = 0;
    // The two hand photos instead of the GIF.
    bool two_hands = false;
};

// Skips the benchmark (false) without its assets or the cores it asked for.
bool ready(benchmark::State& state, const Setup& setup, const vantor::bench::PinnedCores& pin) {
    if (frames(setup.two_hands).empty() ||
        !std::filesystem::exists(kModels / "palm_detection_full.tflite")) {
        state.SkipWithError("hand assets or models missing: run scripts/setup.sh");
        return false;
    }
    if (setup.cores > 0 && !pin.pinned()) {
        state.SkipWithError("fewer cores than asked for");
        return false;
    }
    return true;
}

vantor::inference::ThreadBudget cores_budget() {
    return vantor::inference::ThreadBudget(
        vantor::inference::inference_threads(vantor::inference::usable_cores()));
}

// Threads per network; 0 is the hand module's own choice: the automatic count of the cores the
// benchmark runs on, palm search beside tracking allowed.
HandTrackerOptions tracker_options(const Setup& setup, int threads) {
    HandTrackerOptions options;
    options.static_image_mode = setup.static_mode;
    options.max_num_hands = setup.max_num_hands;
    options.threads = threads;
    options.detect_beside_tracking =
        setup.detect_beside_tracking || threads == HandTrackerOptions::kAutomaticThreads;
    return options;
}

// Threads per network from the benchmark's argument.
void run_tracker(benchmark::State& state, Setup setup) {
    const vantor::bench::PinnedCores pin(setup.cores);
    if (!ready(state, setup, pin)) return;
    const auto& rgb = frames(setup.two_hands);
    auto budget = cores_budget();
    const auto options = tracker_options(setup, static_cast<int>(state.range(0)));
    const long long heap_before_tracker = vantor::tracker_frames::heap_in_use();
    HandTracker tracker(kModels, options, budget);
    state.counters["tracker_mb"] =
        static_cast<double>(vantor::tracker_frames::heap_in_use() - heap_before_tracker) / 1e6;
    state.counters["threads"] = tracker.options().threads;
    state.counters["beside"] = tracker.options().detect_beside_tracking ? 1 : 0;
    std::int64_t hands = 0;
    const auto step = [&](std::size_t i) {
        const auto found = tracker.process(rgb[i]);
        hands += static_cast<std::int64_t>(found.size());
        benchmark::DoNotOptimize(found);
    };
    vantor::tracker_frames::warm_up(rgb.size(), step);
    const auto runs_before = tracker.detector_runs();
    hands = 0;
    vantor::tracker_frames::time_frames(state, rgb.size(), step);
    const auto per_frame = [&](std::int64_t count) {
        return static_cast<double>(count) / static_cast<double>(state.iterations());
    };
    state.counters["detections_per_frame"] = per_frame(tracker.detector_runs() - runs_before);
    state.counters["hands_per_frame"] = per_frame(hands);
}

// The automatic plan against one fixed plan (`fixed`: its setup, threads from the argument), the
// two trackers taking turns frame by frame (each sees every frame, in order; which goes first
// alternates), so that a machine that slows down or speeds up for a while, as a shared one does,
// slows both alike. Counters: p50 of each and "auto_per_fixed", their ratio.
void run_paired(benchmark::State& state, Setup fixed) {
    const vantor::bench::PinnedCores pin(fixed.cores);
    if (!ready(state, fixed, pin)) return;
    const auto& rgb = frames(fixed.two_hands);
    auto budget = cores_budget();
    HandTracker automatic(kModels, tracker_options(fixed, HandTrackerOptions::kAutomaticThreads),
                          budget);
    HandTracker chosen(kModels, tracker_options(fixed, static_cast<int>(state.range(0))), budget);
    HandTracker* trackers[] = {&automatic, &chosen};
    std::vector<double> ms[2];
    const auto step = [&](std::size_t i, bool timed) {
        for (int turn = 0; turn < 2; ++turn) {
            const int t = (turn + static_cast<int>(i)) % 2;
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(trackers[t]->process(rgb[i % rgb.size()]));
            if (timed) ms[t].push_back(vantor::bench_timing::ms_since(start));
        }
    };
    vantor::tracker_frames::warm_up(rgb.size(), [&](std::size_t i) { step(i, false); });
    std::size_t i = 0;
    for (auto _ : state) step(i++, true);
    for (auto& m : ms) std::sort(m.begin(), m.end());
    const double auto_p50 = ms[0][ms[0].size() / 2];
    const double fixed_p50 = ms[1][ms[1].size() / 2];
    state.counters["auto_p50_ms"] = auto_p50;
    state.counters["fixed_p50_ms"] = fixed_p50;
    state.counters["auto_per_fixed"] = auto_p50 / fixed_p50;
}

void add(const std::string& name, Setup setup, std::vector<int> threads) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), run_tracker, setup);
    b->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int t : threads) b->Arg(t);
}

const bool registered = [] {
    for (int cores : {0, 2, 4}) {
        const std::string on = cores > 0 ? "/cores:" + std::to_string(cores) : "";
        // Two two-thread pools beside each other on two cores spin against each other.
        const std::vector<int> beside = cores == 2 ? std::vector<int>{1} : std::vector<int>{1, 2};
        // One hand allowed: detector and landmarks one after the other.
        add("hand_tracker/video_tracked" + on, {.cores = cores}, {1, 2, 0});
        add("hand_tracker/redetect_every_frame" + on, {.static_mode = true, .cores = cores},
            {1, 2, 0});
        // Two hands allowed, one in view: the detector runs beside or after the tracked hand.
        add("hand_tracker/two_allowed/sequential" + on, {.max_num_hands = 2, .cores = cores},
            {1, 2});
        add("hand_tracker/two_allowed/beside" + on,
            {.max_num_hands = 2, .detect_beside_tracking = true, .cores = cores}, beside);
        add("hand_tracker/two_allowed" + on, {.max_num_hands = 2, .cores = cores}, {0});
        // Two hands allowed and tracked: no palm search after the first frame.
        const Setup two{.max_num_hands = 2, .cores = cores, .two_hands = true};
        add("hand_tracker/two_tracked/sequential" + on, two, {1, 2});
        Setup two_beside = two;
        two_beside.detect_beside_tracking = true;
        add("hand_tracker/two_tracked/beside" + on, two_beside, beside);
        add("hand_tracker/two_tracked" + on, two, {0});
        if (cores == 0) continue;
        // The automatic plan beside each fixed one, frame by frame.
        const auto pair = [&](const std::string& name, Setup fixed, std::vector<int> threads) {
            auto* b = benchmark::RegisterBenchmark(("hand_tracker/paired/" + name + on).c_str(),
                                                   run_paired, fixed);
            b->ArgName("fixed_threads")->Unit(benchmark::kMillisecond)->UseRealTime();
            for (int t : threads) b->Arg(t);
        };
        pair("video_tracked", {.cores = cores}, {1, 2});
        pair("redetect_every_frame", {.static_mode = true, .cores = cores}, {1, 2});
        pair("two_allowed/sequential", {.max_num_hands = 2, .cores = cores}, {1, 2});
        pair("two_allowed/beside",
             {.max_num_hands = 2, .detect_beside_tracking = true, .cores = cores}, beside);
        pair("two_tracked/sequential", two, {1, 2});
        pair("two_tracked/beside", two_beside, beside);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
