// One frame of the in-air keyboard on the shipped layout: four fingertips (index and middle of
// both hands) looked up, the overlay handed to the view. Goal: at most 50 microseconds per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "core/clock.hpp"
#include "gesture_event_handlers/handler_view.hpp"
#include "gesture_event_handlers/in_air_keyboard.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "platform/input_dispatcher.hpp"
#include "platform/recording/recording_input.hpp"

namespace vantor {
namespace {

// Keeps the last overlay, as the preview's element does.
class KeepingView final : public HandlerView {
  public:
    std::pair<int, int> get_frame_size() const override { return {480, 640}; }
    void update_display_element(const std::string&, const ValueDict&) override {}
    void update_display_element(const std::string&, const DisplayArgs& args) override {
        last_ = args;
    }

  private:
    DisplayArgs last_;
};

class FixedClock final : public Clock {
  public:
    double now() const override { return 0.0; }
};

Value fingertip(double px, double py, const char* name) {
    return ValueList{px / 640.0, py / 480.0, name};
}

void BM_KeySelectionFourFingertips(benchmark::State& state) {
    auto input = std::make_shared<platform::RecordingInput>();
    input->set_cursor({500, 400});
    auto dispatcher = std::make_shared<platform::InputDispatcher>(
        input, std::make_shared<FixedClock>(), [](double) {});
    auto kb = std::make_shared<keyboard::Keyboard>(dispatcher, [](double) {});
    InAirKeyboard keyboard(std::make_shared<KeepingView>(), kb, nullptr, input);
    // Over four keys of the letters layout, on keys and between them.
    const ValueDict hands{
        {"dom_hand", ValueList{fingertip(59, 45, "index_tip"), fingertip(300, 110, "middle_tip")}},
        {"off_hand",
         ValueList{fingertip(420, 160, "index_tip"), fingertip(360, 219, "middle_tip")}}};
    for (auto _ : state) {
        keyboard.key_selection(hands);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeySelectionFourFingertips)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantor

BENCHMARK_MAIN();
