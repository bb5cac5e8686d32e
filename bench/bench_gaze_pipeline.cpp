// The gaze pipeline on one 640 x 480 frame with a face: face detection, head pose, face
// landmarks, the eye boxes and gaze, one after another as the eye module runs them.
//   BM_GazePipeline/threads: the model-zoo networks (the landmark graph on synthetic weights,
//     which cost what the real ones do) on 1 and 2 threads.
//   BM_GazePipelineOwnWork: the same steps on networks that answer at once, so only our own
//     work is timed: planar frames, crops, resizing, float copies, records, eye images.
// Counters: p50/p95 of the per-frame times in milliseconds, and the heap's growth per frame
// over the timed frames (glibc's allocated bytes after less before, divided by the frames).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "../tests/eye_module/gaze_fakes.hpp"
#include "bench_timing.hpp"
#include "data_path.hpp"
#include "eye_module/mouse_controller.hpp"
#include "eye_module/process_on_frame.hpp"
#include "support/fixture_files.hpp"
#include "support/gaze_model_folder.hpp"

namespace {

using namespace vantor::eye;
namespace fakes = vantor::eye::testing;

const std::string kFaceNet = vantor::testing::kEyeFaceNet;
const std::string kHeadNet = vantor::testing::kEyeHeadNet;
const std::string kLandmarkNet = vantor::testing::kEyeLandmarkNet;

// Eye corners where the astronaut's eyes are, as fractions of the face box; the other points
// mid-box.
std::vector<float> astronaut_landmarks() {
    std::vector<float> points(70, 0.5f);
    const float eyes[] = {0.62f, 0.38f, 0.82f, 0.38f, 0.18f, 0.38f, 0.38f, 0.38f};
    std::copy(std::begin(eyes), std::end(eyes), points.begin());
    return points;
}

// The astronaut at 480 x 480 in a black 640 x 480 frame.
cv::Mat face_frame() {
    const cv::Mat image =
        cv::imread(vantor::testing::photo_path("astronaut.png").string(), cv::IMREAD_COLOR);
    if (image.empty()) return {};
    cv::Mat scaled;
    cv::resize(image, scaled, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(0));
    scaled.copyTo(frame(cv::Rect(80, 0, 480, 480)));
    return frame;
}

// A data folder with the four networks at the layout the pipeline reads, the landmark network
// on synthetic weights answering a plausible face.
class BenchData {
  public:
    std::string prepare() {
        if (auto why = vantor::testing::GazeModelFolder::missing()) return *why;
        try {
            networks_ = std::make_unique<vantor::testing::GazeModelFolder>(folder_.path(),
                                                                           astronaut_landmarks());
        } catch (const std::exception& e) {
            return std::string("cannot prepare the networks: ") + e.what();
        }
        return "";
    }
    const std::filesystem::path& path() const { return folder_.path(); }

  private:
    fakes::ScratchFolder folder_;
    std::unique_ptr<vantor::testing::GazeModelFolder> networks_;
};

const BenchData* bench_data(std::string& why) {
    static BenchData data;
    static const std::string reason = data.prepare();
    why = reason;
    return reason.empty() ? &data : nullptr;
}

// One frame through the steps, as the eye module runs them. False when no face or no eye
// images came out.
bool one_frame(ProcessOnFrame& process, const MouseController& controller, const cv::Mat& frame) {
    const cv::Mat planar = ProcessOnFrame::frame_pre_process(frame);
    const std::vector<FaceResult> faces = process.face_detector_process(planar);
    if (faces.empty()) return false;
    const std::vector<float> angles =
        process.head_position_estimator_process(planar, faces).angles();
    const std::vector<LandMarkResult> marks = process.face_landmark_detector_process(planar, faces);
    if (marks.empty()) return false;
    const auto eyes = controller.landmark_post_processing(marks.front(), faces, frame);
    if (!eyes) return false;
    const std::vector<OutputMap> gaze =
        process.gaze_estimation_process(angles, eyes->second, eyes->first);
    benchmark::DoNotOptimize(gaze.data());
    return !gaze.empty();
}

void timed_frames(benchmark::State& state, ProcessOnFrame& process, const cv::Mat& frame) {
    const MouseController controller{GazeArgs()};
    if (!one_frame(process, controller, frame)) {
        state.SkipWithError("the frame gave no face or no eye images");
        return;
    }
    one_frame(process, controller, frame);  // warm: every buffer has its size
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(state.max_iterations));  // its growth is not the pipeline's
    const size_t heap_before = mallinfo2().uordblks;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        one_frame(process, controller, frame);
        ms.push_back(vantor::bench_timing::ms_since(start));
    }
    const size_t heap_after = mallinfo2().uordblks;
    if (ms.empty()) return;
    state.counters["heap_growth_B_per_frame"] =
        (static_cast<double>(heap_after) - static_cast<double>(heap_before)) /
        static_cast<double>(ms.size());
    vantor::bench_timing::report_percentiles(state, std::move(ms));
}

void BM_GazePipeline(benchmark::State& state) {
    std::string why;
    const BenchData* data = bench_data(why);
    if (!data) {
        state.SkipWithError(why.c_str());
        return;
    }
    const cv::Mat frame = face_frame();
    if (frame.empty()) {
        state.SkipWithError("astronaut.png missing: run scripts/setup.sh");
        return;
    }
    vantor::set_data_path(data->path());
    ProcessOnFrameOptions options;
    options.threads = static_cast<int>(state.range(0));
    ProcessOnFrame process(GazeArgs(), std::move(options));
    vantor::set_data_path({});
    timed_frames(state, process, frame);
    state.SetLabel("threads:" + std::to_string(state.range(0)));
}
BENCHMARK(BM_GazePipeline)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The face step alone (the largest network), to tell where a frame's time goes.
void BM_GazeFaceStep(benchmark::State& state) {
    std::string why;
    const BenchData* data = bench_data(why);
    const cv::Mat frame = face_frame();
    if (!data || frame.empty()) {
        state.SkipWithError(data ? "astronaut.png missing: run scripts/setup.sh" : why.c_str());
        return;
    }
    vantor::set_data_path(data->path());
    ProcessOnFrameOptions options;
    options.threads = static_cast<int>(state.range(0));
    ProcessOnFrame process(GazeArgs(), std::move(options));
    vantor::set_data_path({});
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(process.face_detector_process(frame));
        ms.push_back(vantor::bench_timing::ms_since(start));
    }
    vantor::bench_timing::report_percentiles(state, std::move(ms));
}
BENCHMARK(BM_GazeFaceStep)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GazePipelineOwnWork(benchmark::State& state) {
    const cv::Mat frame = face_frame();
    if (frame.empty()) {
        state.SkipWithError("astronaut.png missing: run scripts/setup.sh");
        return;
    }
    ProcessOnFrameOptions options;
    options.threads = 1;
    const auto quiet = std::make_shared<fakes::NetworkLog>();
    quiet->keep_inputs = false;
    options.loader = [quiet](const std::filesystem::path& path,
                             const vantor::inference::NetworkOptions&)
        -> std::unique_ptr<vantor::inference::Network> {
        const std::string name = path.filename().string();
        auto scripted = [&](std::unique_ptr<fakes::ScriptedNetwork> described) {
            return std::make_unique<fakes::ScriptedNetwork>(described->inputs(),
                                                            described->outputs(), quiet);
        };
        if (name.starts_with(kFaceNet)) {
            auto net = scripted(fakes::scripted_face_network(200));
            net->answer(0, {0, 1, 0.99f, 0.4f, 0.08f, 0.6f, 0.4f, 0, 1, 0.01f, 0, 0, 0, 0});
            return net;
        }
        if (name.starts_with(kHeadNet)) return scripted(fakes::scripted_head_network());
        if (name.starts_with(kLandmarkNet)) {
            auto net = scripted(fakes::scripted_landmark_network());
            net->answer(0, astronaut_landmarks());
            return net;
        }
        return scripted(fakes::scripted_gaze_network());
    };
    ProcessOnFrame process(GazeArgs(), std::move(options));
    timed_frames(state, process, frame);
}
BENCHMARK(BM_GazePipelineOwnWork)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
