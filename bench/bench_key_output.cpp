// Key output through the dispatcher: what a scan-code key-down costs its caller (the frame
// thread) and how long it takes from the call until the record reaches the system. The system is
// a stand-in that only notes when a record arrives.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gesture_event_handlers/directx_actions.hpp"
#include "platform/input_dispatcher.hpp"

namespace vantor {
namespace {

using platform::PixelPoint;

// System input that, on each scan_key, stamps the steady_clock time and counts the record. Every
// other call returns a fixed success or value without acting.
class StampingInput final : public platform::SystemInput {
  public:
    // Number of scan_key calls so far. BM_KeyDownCallToSend waits for this to move past the value
    // it read before its call, so it marks that call's record as arrived.
    std::atomic<std::uint64_t> records{0};
    // Steady_clock tick count at the latest scan_key. Its units match the start stamp in
    // BM_KeyDownCallToSend, which divides the difference by 1e6 to get milliseconds.
    std::atomic<std::int64_t> last_ns{0};

    bool scan_key(platform::ScanCode, bool) override {
        // The stamp is stored before the count is bumped. Both are sequentially consistent
        // atomics, so a reader that sees the new count also sees this record's stamp.
        last_ns.store(std::chrono::steady_clock::now().time_since_epoch().count());
        records.fetch_add(1);
        return true;
    }
    std::optional<PixelPoint> cursor_position() override { return PixelPoint{500, 500}; }
    bool place_cursor(PixelPoint) override { return true; }
    bool send_mouse_move(PixelPoint) override { return true; }
    bool mouse_button(platform::MouseButton, bool) override { return true; }
    bool wheel(int) override { return true; }
    bool key(platform::VirtualKey, bool) override { return true; }
    bool type_text(std::string_view) override { return true; }
    bool send_key(const platform::KeyRecord&) override { return true; }
    bool click(platform::MouseButton) override { return true; }
    bool num_lock_on() override { return false; }
    std::optional<platform::LayoutKey> layout_key(char32_t) override { return std::nullopt; }
    std::uint16_t scan_code_of(platform::VirtualKey) override { return 0x48; }
    std::vector<platform::WorkArea> monitor_work_areas() override { return {{0, 0, 1920, 1080}}; }
    std::optional<platform::ScreenSize> primary_screen_size() override {
        return platform::ScreenSize{1920, 1080};
    }
    bool init_touch(int, std::uint32_t) override { return true; }
    bool inject_touch(std::span<const platform::TouchContact>) override { return true; }
    void close_touch() override {}
    bool init_pen() override { return true; }
    bool inject_pen(const platform::PenFrame&) override { return true; }
    void close_pen() override {}
    bool open_url(std::string_view) override { return true; }
    std::string last_error() override { return {}; }
};

// Goal: at most 50 microseconds per call.
void BM_KeyDownCallerCost(benchmark::State& state) {
    auto input = std::make_shared<StampingInput>();
    auto dispatcher = std::make_shared<platform::InputDispatcher>(input);
    directx_actions::Keyboard keyboard(dispatcher);
    // Alternates key_down and key_up on "w", so each iteration makes one call and the key is never
    // pressed twice without a release.
    bool down = true;
    for (auto _ : state) {
        if (down) {
            keyboard.key_down("w");
        } else {
            keyboard.key_up("w");
        }
        down = !down;
    }
    // The "sent" counter is read after close, so it counts the records that reached StampingInput
    // by then; compare it with the iteration count.
    dispatcher->close();
    state.counters["sent"] = static_cast<double>(input->records.load());
}
BENCHMARK(BM_KeyDownCallerCost)->Unit(benchmark::kMicrosecond);

// Goal: p50 and p95 at most 2 ms from the call until the record is sent.
void BM_KeyDownCallToSend(benchmark::State& state) {
    auto input = std::make_shared<StampingInput>();
    auto dispatcher = std::make_shared<platform::InputDispatcher>(input);
    directx_actions::Keyboard keyboard(dispatcher);
    std::vector<double> latencies_ms;
    bool down = true;
    for (auto _ : state) {
        // Read before the call, so the wait below can only end on a record sent after this
        // iteration's key call.
        const auto before = input->records.load();
        const auto start = std::chrono::steady_clock::now().time_since_epoch().count();
        if (down) {
            keyboard.key_down("w");
        } else {
            keyboard.key_up("w");
        }
        down = !down;
        while (input->records.load() == before) std::this_thread::yield();
        // Latency is the arrival stamp minus this iteration's start. With 1,000,000 ticks per
        // millisecond, a difference of 1,500,000 ticks is 1.5 ms.
        latencies_ms.push_back(static_cast<double>(input->last_ns.load() - start) / 1e6);
    }
    dispatcher->close();
    std::sort(latencies_ms.begin(), latencies_ms.end());
    // Index is q·(n−1), truncated. With n=100: p50 is element 49, and p95 is element 94 (from
    // 94.05).
    const auto at = [&](double q) {
        return latencies_ms[static_cast<std::size_t>(q * (latencies_ms.size() - 1))];
    };
    // The guard is needed because, with no iterations, size()−1 wraps around and at() would read
    // out of range.
    if (!latencies_ms.empty()) {
        state.counters["p50_ms"] = at(0.50);
        state.counters["p95_ms"] = at(0.95);
    }
}
BENCHMARK(BM_KeyDownCallToSend)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantor

BENCHMARK_MAIN();
