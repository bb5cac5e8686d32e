// Per-frame time of the head landmark detector on the face photo at 640 x 480 (the shipped
// camera size): the preparation (scale, grey, equalise), dlib's face detection and the 68-point
// prediction apart, the whole get_raw_data with p50/p95, a frame without a face, and the
// preparation with the landmark writing alone (a scripted face model in place of dlib).
// Counters: p50/p95 in ms, and the growth of the heap in use over the timed frames.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench_timing.hpp"
#include "core/raw_data.hpp"
#include "head_module/dlib_face_landmarker.hpp"
#include "head_module/head_landmark_detector.hpp"
#include "support/fixture_files.hpp"

namespace {

using vantor::DlibFaceLandmarker;
using vantor::FaceLandmarker;
using vantor::FacePoints;
using vantor::HeadLandmarkDetector;
using vantor::RawData;

const std::filesystem::path kPhoto = vantor::testing::photo_path("astronaut.png");

bool files_present() {
    return std::filesystem::exists(kPhoto) &&
           std::filesystem::exists(HeadLandmarkDetector::head_model_path());
}

cv::Mat photo_frame() {
    const cv::Mat photo = cv::imread(kPhoto.string(), cv::IMREAD_COLOR);
    cv::Mat frame;
    cv::resize(photo, frame, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    return frame;
}

// dlib's models, loaded once for all benchmarks.
std::shared_ptr<DlibFaceLandmarker> models() {
    static const auto m =
        std::make_shared<DlibFaceLandmarker>(HeadLandmarkDetector::head_model_path());
    return m;
}

class Shared : public FaceLandmarker {
  public:
    std::optional<FacePoints> find_first_face(const cv::Mat& grey) override {
        return models()->find_first_face(grey);
    }
};

// Always the same face, without dlib.
class Fixed : public FaceLandmarker {
  public:
    explicit Fixed(FacePoints points) : points_(points) {}
    std::optional<FacePoints> find_first_face(const cv::Mat&) override { return points_; }

  private:
    FacePoints points_;
};

long long heap_in_use() { return static_cast<long long>(mallinfo2().uordblks); }

// Times each iteration of `step`, and reports p50/p95 and the heap growth after a warm-up.
template <class Step>
void timed(benchmark::State& state, Step step) {
    for (int i = 0; i < 3; ++i) step();
    std::vector<double> ms;
    // Reserved before the heap is read, so the timings' own storage does not count as growth.
    ms.reserve(1 << 20);
    const long long heap_before = heap_in_use();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        ms.push_back(vantor::bench_timing::ms_since(start));
    }
    const long long heap_growth = heap_in_use() - heap_before;
    if (ms.empty()) return;
    state.counters["heap_growth_B"] = static_cast<double>(heap_growth);
    vantor::bench_timing::report_percentiles(state, std::move(ms));
}

void BM_Preparation(benchmark::State& state) {
    if (!files_present()) return state.SkipWithError("photo or predictor missing: setup.sh");
    HeadLandmarkDetector detector(std::make_unique<Fixed>(FacePoints{}));
    const cv::Mat frame = photo_frame();
    timed(state, [&] { benchmark::DoNotOptimize(detector.process_frame(frame).data); });
}
BENCHMARK(BM_Preparation)->Unit(benchmark::kMillisecond);

void BM_PreparationAndLandmarkWriting(benchmark::State& state) {
    if (!files_present()) return state.SkipWithError("photo or predictor missing: setup.sh");
    HeadLandmarkDetector probe(std::make_unique<Shared>());
    cv::Mat frame = photo_frame();
    const auto points = models()->find_first_face(probe.process_frame(frame));
    if (!points) return state.SkipWithError("no face found in the photo");
    HeadLandmarkDetector detector(std::make_unique<Fixed>(*points));
    timed(state, [&] {
        RawData raw;
        detector.get_raw_data(raw, frame);
        benchmark::DoNotOptimize(raw);
    });
}
BENCHMARK(BM_PreparationAndLandmarkWriting)->Unit(benchmark::kMillisecond);

void BM_Detection(benchmark::State& state) {
    if (!files_present()) return state.SkipWithError("photo or predictor missing: setup.sh");
    HeadLandmarkDetector detector(std::make_unique<Shared>());
    const cv::Mat grey = detector.process_frame(photo_frame()).clone();
    timed(state, [&] { benchmark::DoNotOptimize(models()->detect_first_face(grey)); });
}
BENCHMARK(BM_Detection)->Unit(benchmark::kMillisecond);

void BM_Prediction(benchmark::State& state) {
    if (!files_present()) return state.SkipWithError("photo or predictor missing: setup.sh");
    HeadLandmarkDetector detector(std::make_unique<Shared>());
    const cv::Mat grey = detector.process_frame(photo_frame()).clone();
    const auto face = models()->detect_first_face(grey);
    if (!face) return state.SkipWithError("no face found in the photo");
    timed(state, [&] { benchmark::DoNotOptimize(models()->fit(grey, *face)); });
}
BENCHMARK(BM_Prediction)->Unit(benchmark::kMillisecond);

void BM_GetRawData(benchmark::State& state) {
    if (!files_present()) return state.SkipWithError("photo or predictor missing: setup.sh");
    HeadLandmarkDetector detector(std::make_unique<Shared>());
    cv::Mat frame = photo_frame();
    timed(state, [&] {
        RawData raw;
        detector.get_raw_data(raw, frame);
        if (!raw.get_data("head")) state.SkipWithError("no face found in the photo");
    });
}
BENCHMARK(BM_GetRawData)->Unit(benchmark::kMillisecond);

void BM_GetRawDataWithoutAFace(benchmark::State& state) {
    if (!files_present()) return state.SkipWithError("photo or predictor missing: setup.sh");
    HeadLandmarkDetector detector(std::make_unique<Shared>());
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(128, 128, 128));
    timed(state, [&] {
        RawData raw;
        detector.get_raw_data(raw, frame);
        benchmark::DoNotOptimize(raw);
    });
}
BENCHMARK(BM_GetRawDataWithoutAFace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
