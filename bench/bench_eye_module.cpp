// The eye module's per-frame costs: EyeLandmarkDetector::get_raw_data on a 640 x 480 frame with
// a face (face detection, head pose, landmarks, gaze and the 3-D pose network, on 2 threads;
// the landmark and pose graphs carry synthetic weights, which cost the same as real ones; also
// without the pose network), the 3-D pose network alone on the same frame, the whole frame on
// the threads the budget grants with the pose network after or beside the gaze steps, and
// EyeTrackingEvent::update (averaging ten positions, the mapping with the primary screen's size
// asked of an X server under Xvfb each time). Counters: p50/p95 per iteration in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_timing.hpp"
#include "core/gesture.hpp"
#include "core/position_tracker.hpp"
#include "eye_module/eye_fixtures.hpp"
#include "eye_module/eye_landmark_detector.hpp"
#include "eye_module/eye_position.hpp"
#include "eye_module/pose3d/pose3d.hpp"
#include "gesture_events/eye_tracking_event.hpp"
#include "inference/thread_budget.hpp"
#include "platform/x11/x11_input.hpp"
#include "support/fixture_files.hpp"
#include "support/xvfb_server.hpp"
#include "tools/config.hpp"

namespace {

using namespace vantor;

template <typename F>
void eye_timed(benchmark::State& state, F&& body) {
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        ms.push_back(vantor::bench_timing::ms_since(start));
    }
    vantor::bench_timing::report_percentiles(state, std::move(ms));
}

// The 640 x 480 test frame: the photo's face in the middle of a grey frame.
cv::Mat eye_face_frame(const cv::Mat& photo) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(90));
    cv::Mat face;
    cv::resize(photo, face, cv::Size(400, 400), 0, 0, cv::INTER_AREA);
    face.copyTo(frame(cv::Rect(120, 40, 400, 400)));
    return frame;
}

// The eye networks' data folder with the photo's frame, or why there is none.
struct EyeBenchSetUp {
    explicit EyeBenchSetUp(benchmark::State& state) {
        std::string why;
        if (!testing::EyeModelFolder::available(&why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        const auto photo_file = testing::photo_path("astronaut.png");
        const cv::Mat photo = cv::imread(photo_file.string(), cv::IMREAD_COLOR);
        if (photo.empty()) {
            state.SkipWithError(testing::missing_fixture(photo_file)
                                    .value_or("cannot decode " + photo_file.string())
                                    .c_str());
            return;
        }
        frame = eye_face_frame(photo);
        folder.emplace(data, testing::eye_landmark_values(), true);
    }
    bool ready() const { return folder.has_value(); }

    testing::TempDataDir data;
    std::optional<testing::EyeModelFolder> folder;
    cv::Mat frame;
};

std::ostream& quiet_stream() {
    static std::ostringstream quiet;
    return quiet;
}

// The landmark detector's frames, once its first frame found the face.
void time_eye_frames(benchmark::State& state, EyeLandmarkDetector& detector, const cv::Mat& frame) {
    cv::Mat image = frame.clone();
    {
        RawData raw;
        detector.get_raw_data(raw, image);  // the pose network's first frame sets its size
        if (!raw.get_data("eye")) {
            state.SkipWithError("no face found in the frame");
            return;
        }
    }
    eye_timed(state, [&] {
        RawData raw;
        detector.get_raw_data(raw, image);
        benchmark::DoNotOptimize(raw);
    });
}

void BM_EyeLandmarkDetector(benchmark::State& state) {
    EyeBenchSetUp set_up(state);
    if (!set_up.ready()) return;
    const int threads = static_cast<int>(state.range(0));
    EyeLandmarkDetector::Options options;
    options.pipeline.threads = threads;
    options.pose_order = EyeLandmarkDetector::PoseOrder::sequential;
    const bool pose_network = state.range(1) != 0;
    // The pose network's share of each frame, timed where it runs.
    auto pose_ms = std::make_shared<std::vector<double>>();
    options.nose_source = [threads, pose_network, pose_ms]() -> EyeLandmarkDetector::NoseSource {
        if (!pose_network) {
            return [](const cv::Mat&) { return std::vector<float>{55.0f, 2.0f, -5.0f}; };
        }
        pose3d::PoseArgs args;
        args.engine.threads = threads;
        args.engine.out = &quiet_stream();
        auto pose = std::make_shared<pose3d::Pose3d>(pose3d::only_nose(args));
        return [pose, pose_ms](const cv::Mat& frame) {
            const auto start = std::chrono::steady_clock::now();
            auto nose = pose->nose3d(frame);
            pose_ms->push_back(vantor::bench_timing::ms_since(start));
            return nose;
        };
    };
    EyeLandmarkDetector detector(std::move(options));
    time_eye_frames(state, detector, set_up.frame);
    if (!pose_ms->empty()) {
        std::sort(pose_ms->begin(), pose_ms->end());
        state.counters["pose_p50_ms"] = (*pose_ms)[pose_ms->size() / 2];
    }
}
// Arguments: threads, and whether the 3-D pose network runs (0: a fixed nose point, to show
// what the four gaze networks cost alone).
BENCHMARK(BM_EyeLandmarkDetector)
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The 3-D pose network alone on the mirrored test frame, as the detector runs it: the second
// part of the eye frame's cost, measured beside the first.
void BM_EyeNose3d(benchmark::State& state) {
    EyeBenchSetUp set_up(state);
    if (!set_up.ready()) return;
    pose3d::PoseArgs args;
    args.engine.threads = static_cast<int>(state.range(0));
    args.engine.out = &quiet_stream();
    pose3d::Pose3d pose(args);
    cv::Mat mirrored;
    cv::flip(set_up.frame, mirrored, 1);
    benchmark::DoNotOptimize(pose.nose3d(mirrored));  // sets the network's size
    eye_timed(state, [&] { benchmark::DoNotOptimize(pose.nose3d(mirrored)); });
}
BENCHMARK(BM_EyeNose3d)->Arg(2)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole eye frame on the threads the process's budget grants (run it under taskset to
// choose the cores), with the 3-D pose network after the gaze steps (0) or beside them (1).
void BM_EyeFrameOrder(benchmark::State& state) {
    EyeBenchSetUp set_up(state);
    if (!set_up.ready()) return;
    EyeLandmarkDetector::Options options;
    options.pose_order = state.range(0) == 0 ? EyeLandmarkDetector::PoseOrder::sequential
                                             : EyeLandmarkDetector::PoseOrder::beside;
    // No nose source: the default 3-D pose network, on its stream's threads.
    EyeLandmarkDetector detector(std::move(options));
    state.SetLabel(std::to_string(inference::usable_cores()) + " cores, " +
                   (detector.pose_beside() ? "beside" : "sequential"));
    time_eye_frames(state, detector, set_up.frame);
}
BENCHMARK(BM_EyeFrameOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EyeTrackingEventUpdate(benchmark::State& state) {
    testing::XvfbServer xvfb("1920x1080x24");
    if (!xvfb.running()) {
        state.SkipWithError(("no X server: " + xvfb.why_not()).c_str());
        return;
    }
    auto screen = std::make_shared<platform::X11Input>(xvfb.display());
    auto tracker = std::make_shared<PositionTracker>("eye", position_factory_of<EyePosition>());
    auto gesture = std::make_shared<Gesture>(
        "gaze_nose3d_gesture", [](const std::shared_ptr<Position>& p) { return p != nullptr; },
        tracker, 10);
    for (int i = 0; i < 10; ++i) {
        RawData raw;
        raw.add_landmark("eye", "headBox_tl", std::vector<double>{200, 100});
        raw.add_landmark("eye", "headBox_br", std::vector<double>{360, 300});
        raw.add_landmark("eye", "eye_gaze", std::vector<double>{0.1, -0.1 + 0.001 * i, -0.95});
        raw.add_landmark("eye", "nose3D", std::vector<double>{55, 2, -5});
        tracker->update(raw);
        gesture->update();
    }
    // Every stored position averaged.
    Config::instance().get_editor().update("modules/eye/num_to_denoise", 0);
    EyeTrackingEvent event;
    int moves = 0;
    event.set_trigger_functions({{"move", [&moves](const ValueList&) { ++moves; }}});
    event.set_bodypart_names({{"eye", "eye"}});
    event.set_system_input([screen] { return screen; });
    event.notify_gesture_activated(gesture);
    eye_timed(state, [&] { event.update(); });
    if (moves == 0) state.SkipWithError("the event never moved");
    state.SetLabel("10 positions averaged, screen asked of Xvfb");
}
BENCHMARK(BM_EyeTrackingEventUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
