// What the hand and pose tracker benchmarks share: the timing of one
// frame per iteration over a list of frames, with p50/p90 counters and the growth of the heap
// in use and of the resident set over the timed frames (no per-frame growth expected).
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "bench_timing.hpp"

namespace vantor::tracker_frames {

// Bytes the allocator has handed out and not got back, whoever asked: from its arenas, and the
// large blocks it maps one by one.
inline long long heap_in_use() {
    const auto info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

inline long resident_kb() {
    std::ifstream status("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    status >> pages >> resident;
    return resident * 4;
}

// `step(i)` runs frame i of `count`: one pass over the frames to warm up caches, thread pools
// and buffers.
inline void warm_up(std::size_t count, const std::function<void(std::size_t)>& step) {
    for (std::size_t i = 0; i < count; ++i) step(i);
}

// Times one step per iteration, going round the frames.
inline void time_frames(benchmark::State& state, std::size_t count,
                        const std::function<void(std::size_t)>& step) {
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    const long long heap_before = heap_in_use();
    const long rss_before = resident_kb();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step(i);
        ms.push_back(bench_timing::ms_since(start));
        i = (i + 1) % count;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["heap_growth_bytes"] = static_cast<double>(heap_in_use() - heap_before);
    state.counters["rss_growth_kb"] = static_cast<double>(resident_kb() - rss_before);
}

}  // namespace vantor::tracker_frames
