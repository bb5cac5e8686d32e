// Per-frame overhead of the model itself: fake modules whose detector writes a hand-sized
// landmark set, with one module (caller's thread) and two modules (a worker each, sharing the
// frame).
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/support/core_fakes.hpp"
#include "core/model.hpp"

namespace vantor {
namespace {

using testing::FakeModality;
using testing::RecordingEvent;

void fill(FakeModality& modality, const std::string& bodypart) {
    for (int i = 0; i < 21; ++i) {
        std::string name = "p";
        name += std::to_string(i);  // (GCC 12 -O3 misreads "p" + to_string as overlapping)
        modality.script->set(bodypart, name, i % 2 == 0);
    }
}

void run(benchmark::State& state, int modules) {
    FakeModality a({"Left"});
    FakeModality b({"head"});
    Model model;
    model.add_module("a", a.make_module());
    model.add_gesture("a", "g_a", {{"p0", true}, {"p1", false}});
    fill(a, "Left");
    NamedEvents events{{"ea", std::make_shared<RecordingEvent>(NameSet{"g_a"})}};
    if (modules == 2) {
        model.add_module("b", b.make_module());
        model.add_gesture("b", "g_b", {{"p2", true}});
        fill(b, "head");
        events.emplace_back("eb", std::make_shared<RecordingEvent>(NameSet{"g_b"}));
    }
    model.switch_events({}, events);
    const cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(10, 20, 30));  // a webcam frame
    for (auto _ : state) {
        auto data = model.process_frame(frame);
        benchmark::DoNotOptimize(data);
        for (auto& [name, event] : events) {
            // Keep the recording events from growing without bound.
            static_cast<RecordingEvent&>(*event).log.clear();
        }
    }
}

void BM_ProcessFrameOneModule(benchmark::State& state) { run(state, 1); }
void BM_ProcessFrameTwoModules(benchmark::State& state) { run(state, 2); }

BENCHMARK(BM_ProcessFrameOneModule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessFrameTwoModules)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantor

BENCHMARK_MAIN();
