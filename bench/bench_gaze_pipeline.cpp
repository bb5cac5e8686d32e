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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/eye_module/gaze_fakes.hpp"
#include "../tests/support/ir_synthetic_weights.hpp"
#include "bench_timing.hpp"
#include "data_path.hpp"
#include "eye_module/mouse_controller.hpp"
#include "eye_module/process_on_frame.hpp"
#include "support/source_dir.hpp"

namespace {

using namespace vantor::eye;
namespace fakes = vantor::eye::testing;

const std::string kFaceNet = "face-detection-retail-0004";
const std::string kHeadNet = "head-pose-estimation-adas-0001";
const std::string kLandmarkNet = "facial-landmarks-35-adas-0002";
const std::string kGazeNet = "gaze-estimation-adas-0002";

std::filesystem::path omz_folder() {
    if (const char* dir = std::getenv("VANTOR_OMZ_DIR")) return dir;
    const std::filesystem::path source(VANTOR_SOURCE_DIR);
    for (const auto& candidate : {source / ".." / "shared" / "ref" / "omz",
                                  source / ".." / ".." / "shared" / "ref" / "omz"}) {
        std::error_code ec;
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return source / ".." / "shared" / "ref" / "omz";
}

std::filesystem::path zoo_file(const std::string& name, const std::string& precision) {
    return omz_folder() / name / precision / (name + ".xml");
}

// The astronaut at 480 x 480 in a black 640 x 480 frame.
cv::Mat face_frame() {
    const std::filesystem::path photo =
        std::filesystem::path(VANTOR_SOURCE_DIR) / ".cache" / "photos" / "astronaut.png";
    const cv::Mat image = cv::imread(photo.string(), cv::IMREAD_COLOR);
    if (image.empty()) return {};
    cv::Mat scaled;
    cv::resize(image, scaled, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(0));
    scaled.copyTo(frame(cv::Rect(80, 0, 480, 480)));
    return frame;
}

// A data folder with the four networks at the layout the pipeline reads; the landmark weights
// are synthetic, their last layer zero and its bias a plausible face.
class BenchData {
  public:
    std::string prepare() {
        for (const auto& [name, precision] : {std::pair{kFaceNet, "FP32"},
                                              {kHeadNet, "FP16"},
                                              {kGazeNet, "FP16"},
                                              {kLandmarkNet, "FP32"}}) {
            if (!std::filesystem::exists(zoo_file(name, precision))) {
                return "fixture " + zoo_file(name, precision).string() + " missing";
            }
        }
        try {
            link(kFaceNet, "FP32");
            link(kHeadNet, "FP16");
            link(kGazeNet, "FP16");
            const std::filesystem::path xml = zoo_file(kLandmarkNet, "FP32");
            const std::filesystem::path target = GazeArgs::model_path(folder_.path(), kLandmarkNet);
            std::filesystem::create_directories(target.parent_path());
            std::filesystem::create_symlink(xml, target);
            std::vector<uint8_t> weights = vantor::testing::ir_synthetic_weights(xml);
            const auto [fc_offset, fc_size] = const_range(xml, "254");
            std::memset(weights.data() + fc_offset, 0, fc_size);
            const auto [bias_offset, bias_size] = const_range(xml, "align_fc3_new/Dims4633");
            std::vector<float> bias(70, 0.5f);
            // Eye corners where the astronaut's eyes are, as fractions of the face box.
            const float eyes[] = {0.62f, 0.38f, 0.82f, 0.38f, 0.18f, 0.38f, 0.38f, 0.38f};
            std::copy(std::begin(eyes), std::end(eyes), bias.begin());
            std::memcpy(weights.data() + bias_offset, bias.data(),
                        std::min(bias_size, bias.size() * sizeof(float)));
            std::ofstream out(std::filesystem::path(target).replace_extension(".bin"),
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(weights.data()),
                      static_cast<std::streamsize>(weights.size()));
        } catch (const std::exception& e) {
            return std::string("cannot prepare the networks: ") + e.what();
        }
        return "";
    }
    const std::filesystem::path& path() const { return folder_.path(); }

  private:
    static std::pair<size_t, size_t> const_range(const std::filesystem::path& xml,
                                                 const std::string& name) {
        std::ifstream in(xml, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        std::string text = buffer.str();
        text.erase(0, text.find('<'));
        pugi::xml_document doc;
        doc.load_string(text.c_str());
        for (pugi::xml_node layer : doc.child("net").child("layers").children("layer")) {
            if (name == layer.attribute("name").as_string()) {
                const pugi::xml_node data = layer.child("data");
                return {data.attribute("offset").as_ullong(), data.attribute("size").as_ullong()};
            }
        }
        throw std::runtime_error("no Const " + name);
    }

    void link(const std::string& name, const std::string& precision) {
        const std::filesystem::path xml = zoo_file(name, precision);
        const std::filesystem::path target = GazeArgs::model_path(folder_.path(), name);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::create_symlink(xml, target);
        std::filesystem::create_symlink(std::filesystem::path(xml).replace_extension(".bin"),
                                        std::filesystem::path(target).replace_extension(".bin"));
    }

    fakes::ScratchFolder folder_;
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
            std::vector<float> points(70, 0.5f);
            const float eyes[] = {0.62f, 0.38f, 0.82f, 0.38f, 0.18f, 0.38f, 0.38f, 0.38f};
            std::copy(std::begin(eyes), std::end(eyes), points.begin());
            net->answer(0, points);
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
