// One whole run of the facade (camera frame -> mode check -> model -> handlers -> display) on
// the default hand-mouse mode, and on a hand + body mode (the hand pointer beside the first
// gamepad mode: both modules on worker threads each frame), fed from a recorded clip one frame
// ahead of the frame loop, as a camera delivers. The hand tracker runs its networks one after the
// other on one or two threads each (the earlier fixed choice), or takes the automatic thread count
// and palm search beside tracking as the hand module does ("threads:0"); with room for two hands
// (the default setting) and, on the hand-mouse mode, for one ("BM_VantorRunOneHand"). The body's
// pose tracker leases its threads from the hand tracker's budget, as both do from the process's.
// Each on the cores the program started with and restricted to two of them ("cores:2"). Reports
// p50 and p95 of the run time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <vector>

#include "../tests/support/temp_data.hpp"
#include "bench_timing.hpp"
#include "body_module/body_landmark_detector.hpp"
#include "body_module/body_module.hpp"
#include "data_path.hpp"
#include "hand_module/hand_module.hpp"
#include "inference/mediapipe/hand/hand_tracker.hpp"
#include "inference/mediapipe/pose_tracker.hpp"
#include "inference/thread_budget.hpp"
#include "module_table.hpp"
#include "pinned_cores.hpp"
#include "platform/recording/recording_input.hpp"
#include "support/fixture_files.hpp"
#include "support/hand_clip.hpp"
#include "support/paced_clip.hpp"
#include "tools/config.hpp"
#include "vantor_api.hpp"

namespace {

namespace fs = std::filesystem;

// A short clip written once per run: a real hand photo sliding across the frame, or (for the
// body) a photo of a whole person moving a pixel at a time.
fs::path recorded_video(const fs::path& folder, bool with_body) {
    const cv::Size size(640, 480);
    const fs::path file = folder / "clip.avi";
    cv::VideoWriter writer(file.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, size);
    if (with_body) {
        const cv::Mat person = cv::imread(vantor::testing::photo_path("messi5.jpg").string());
        for (int i = 0; i < 60; ++i) {
            cv::Mat frame(size, CV_8UC3, cv::Scalar::all(128));
            const int shift = i % 16 < 8 ? i % 16 : 15 - i % 16;  // back and forth
            if (!person.empty()) {
                person.copyTo(frame(cv::Rect(40 + shift, 60 + shift, person.cols, person.rows)));
            }
            writer.write(frame);
        }
        return file;
    }
    cv::Mat hand = cv::imread(vantor::testing::hand_asset("nocurl.jpg").string());
    if (hand.empty()) hand = cv::Mat(size, CV_8UC3, cv::Scalar(60, 120, 180));
    const double scale = std::min(360.0 / hand.rows, 360.0 / hand.cols);
    cv::resize(hand, hand, cv::Size(), scale, scale);
    for (int i = 0; i < 60; ++i) {
        cv::Mat frame(size, CV_8UC3, cv::Scalar(200, 200, 200));
        const int x = 20 + i * (size.width - hand.cols - 40) / 59;
        hand.copyTo(frame(cv::Rect(x, (size.height - hand.rows) / 2, hand.cols, hand.rows)));
        writer.write(frame);
    }
    return file;
}

// The body module's pose tracker as the module builds it, its threads leased from `budget`, the
// one the hand's tracker leases from too (as both lease from the process's budget in the
// program). The lease goes with the tracker.
class LeasedPoseTracker : public vantor::mediapipe::PoseTracking {
  public:
    explicit LeasedPoseTracker(vantor::inference::ThreadBudget& budget)
        : lease_(budget.lease(
              1, budget.pool_threads(vantor::BodyLandmarkDetector::kMaxTrackerThreads))) {
        vantor::mediapipe::PoseTrackerOptions options;
        options.static_image_mode = false;
        options.model_complexity = vantor::mediapipe::PoseModelComplexity::full;
        options.smooth_landmarks = true;
        options.min_detection_confidence = vantor::BodyLandmarkDetector::kMinDetectionConfidence;
        options.min_tracking_confidence = vantor::BodyLandmarkDetector::kMinTrackingConfidence;
        options.threads = lease_.streams().front();
        tracker_ = std::make_unique<vantor::mediapipe::PoseTracker>(
            vantor::data_path() / "ml_models" / "mediapipe", options);
    }
    std::optional<vantor::mediapipe::TrackedPose> process(const cv::Mat& rgb_image) override {
        return tracker_->process(rgb_image);
    }

  private:
    vantor::inference::ThreadLease lease_;
    std::unique_ptr<vantor::mediapipe::PoseTracker> tracker_;
};

// Makes a mode of the hand pointer and click beside the first gamepad mode the current one.
void use_hand_and_body_mode(const fs::path& data_folder) {
    const fs::path file = data_folder / "mode_controller.json";
    nlohmann::ordered_json modes = nlohmann::ordered_json::parse(std::ifstream(file));
    modes["modes"]["hand_and_body"] = {"hand_pointer", "hand_click", "gamepad_mode_1"};
    modes["iteration_order"]["hand_and_body"] = "hand_mouse";
    modes["current_mode"] = "hand_and_body";
    std::ofstream(file) << modes.dump(4);
}

void run_facade(benchmark::State& state, bool with_body, int max_num_hands) {
    const vantor::bench::PinnedCores pin(static_cast<int>(state.range(1)));
    if (state.range(1) > 0 && !pin.pinned()) {
        state.SkipWithError("fewer cores than asked for");
        return;
    }
    // Sized on the cores left after pinning, as the process's own budget is at start-up; kept for
    // the process's life, as the facade may hold the module past this run.
    static std::vector<std::unique_ptr<vantor::inference::ThreadBudget>> budgets;
    auto& budget = *budgets.emplace_back(std::make_unique<vantor::inference::ThreadBudget>(
        vantor::inference::inference_threads(vantor::inference::usable_cores())));
    vantor::testing::TempDataDir data;
    if (with_body) use_hand_and_body_mode(data.path());
    // The hand modality with its tracker's networks on the benchmark's number of threads.
    const int threads = static_cast<int>(state.range(0));
    vantor::ModuleSettings settings = vantor::HandModule::module_type().settings();
    settings.landmark_detector_class = [threads, max_num_hands,
                                        &budget]() -> std::unique_ptr<vantor::LandmarkDetector> {
        vantor::mediapipe::HandTrackerOptions options;
        options.min_detection_confidence = 0.5;
        options.min_tracking_confidence = 0.5;
        options.max_num_hands = max_num_hands;
        options.static_image_mode = false;
        options.model_complexity = vantor::mediapipe::HandModelComplexity::full;
        options.threads = threads;
        options.detect_beside_tracking =
            threads == vantor::mediapipe::HandTrackerOptions::kAutomaticThreads;
        return std::make_unique<vantor::HandLandmarkDetector>(
            std::make_unique<vantor::mediapipe::HandTracker>(
                vantor::data_path() / "ml_models" / "mediapipe", options, budget));
    };
    vantor::ModuleType hand_type(std::move(settings));
    vantor::set_module_class_override(
        "hand", vantor::ModuleClass{[&]() -> vantor::ModuleType& { return hand_type; },
                                    [&] { return std::make_shared<vantor::Module>(hand_type); }});
    vantor::ModuleSettings body_settings = vantor::BodyModule::module_type().settings();
    body_settings.landmark_detector_class =
        [&budget]() -> std::unique_ptr<vantor::LandmarkDetector> {
        return std::make_unique<vantor::BodyLandmarkDetector>(
            std::make_unique<LeasedPoseTracker>(budget));
    };
    vantor::ModuleType body_type(std::move(body_settings));
    vantor::set_module_class_override(
        "body", vantor::ModuleClass{[&]() -> vantor::ModuleType& { return body_type; },
                                    [&] { return std::make_shared<vantor::Module>(body_type); }});
    // The clip is decoded once, up front: its decoding is the benchmark's input, not the
    // system's work. It loops for ever, as a camera that has the next frame ready when the frame
    // loop asks for it: each frame is handed out while the loop works on the one before, one
    // frame for each frame of the loop. (A capture that reads as fast as it can makes and
    // mirrors many frames per processed frame, on the cores the frame itself needs.)
    const auto frames = vantor::testing::read_video_frames(recorded_video(data.path(), with_body));
    const auto pacer = std::make_shared<vantor::testing::FramePacer>(/*ahead=*/1);
    vantor::VantorAPI::set_capture_opener([&](int) -> std::unique_ptr<cv::VideoCapture> {
        return std::make_unique<vantor::testing::PacedClip>(frames, pacer, /*loop=*/true);
    });
    // Away from the corners, where the fail-safe would refuse the body modes' keys.
    const auto input = std::make_shared<vantor::platform::RecordingInput>();
    input->set_cursor({500, 400});
    vantor::VantorAPI::set_system_input(input);
    vantor::VantorAPI::hide_view();
    vantor::VantorAPI::start();
    pacer->ask();
    vantor::VantorAPI::run();  // first frame: lazy set-up
    std::vector<double> ms;
    for (auto _ : state) {
        pacer->ask();
        const auto t0 = std::chrono::steady_clock::now();
        vantor::VantorAPI::run();
        ms.push_back(vantor::bench_timing::ms_since(t0));
    }
    pacer->stop_pacing();  // closing the camera never waits on a paced read
    vantor::VantorAPI::shut_down();
    vantor::VantorAPI::set_capture_opener({});
    vantor::VantorAPI::set_system_input(nullptr);
    vantor::set_module_class_override("hand", std::nullopt);
    vantor::set_module_class_override("body", std::nullopt);
    vantor::bench_timing::report_percentiles(state, std::move(ms));
}
void BM_VantorRun(benchmark::State& state) { run_facade(state, false, 2); }
void BM_VantorRunOneHand(benchmark::State& state) { run_facade(state, false, 1); }
void BM_VantorRunHandAndBody(benchmark::State& state) { run_facade(state, true, 2); }

BENCHMARK(BM_VantorRun)
    ->ArgNames({"threads", "cores"})
    ->ArgsProduct({{1, 2, 0}, {0, 2}})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VantorRunOneHand)
    ->ArgNames({"threads", "cores"})
    ->ArgsProduct({{1, 2, 0}, {0, 2}})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
// The body module's pose tracker takes one thread of its own; goal: 33 ms p50 on two cores.
BENCHMARK(BM_VantorRunHandAndBody)
    ->ArgNames({"threads", "cores"})
    ->ArgsProduct({{1, 0}, {0, 2}})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
