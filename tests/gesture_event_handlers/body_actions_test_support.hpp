#pragma once
// What the tests of the exercise, extremity, walking and gamepad handlers share: a view that keeps
// the counter and circle overlays' sends as short texts, and the recording backend behind a
// dispatcher stepped on a fake clock.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/numeric.hpp"
#include "gesture_event_handlers/handler_test_support.hpp"
#include "gesture_event_handlers/handler_view.hpp"
#include "platform/input_dispatcher.hpp"
#include "platform/recording/recording_input.hpp"
#include "support/fake_clock.hpp"

namespace vantor::testing {

// Keeps each send of the two overlays as text: counters "A:0 B:3", circles
// "up_walking[150,145]+2 down_walking[150,275]-0" (+ activated, - not), an empty map "".
class OverlayView final : public HandlerView {
  public:
    std::pair<int, int> get_frame_size() const override { return {480, 640}; }
    void update_display_element(const std::string& name, const ValueDict& args) override {
        sends.emplace_back(name, args);
        if (on_send) on_send();
        if (args.size() != 1 || !args[0].second.is_dict()) {
            other.push_back(name);
            return;
        }
        std::string text;
        for (const auto& [key, value] : args[0].second.as_dict()) {
            if (!text.empty()) text += " ";
            text += key;
            if (value.is_int()) {
                text += ":" + std::to_string(value.as_int());
            } else if (value.is_list() && value.as_list().size() == 3) {
                const auto& f = value.as_list();
                text += render(f[0]);
                text += f[1].is_bool() && f[1].as_bool() ? "+" : "-";
                text += f[2].is_int() ? std::to_string(f[2].as_int()) : "?";
            } else {
                text += "?";
            }
        }
        if (name == "exercise_display_element" && args[0].first == "exericses_repeats_dict") {
            counters.push_back(text);
        } else if (name == "extremity_circles_element" &&
                   args[0].first == "extremity_circles_dict") {
            circles.push_back(text);
        } else {
            other.push_back(name);
        }
    }
    void update_display_element(const std::string& name, const DisplayArgs&) override {
        other.push_back(name);
    }
    // Whole numbers without a point: "[10,20.5]".
    static std::string render(const Value& value) {
        if (value.is_int()) return std::to_string(value.as_int());
        if (!value.is_list()) return FakeView::render(value);
        std::string text = "[";
        for (const auto& item : value.as_list())
            text += (text.size() > 1 ? "," : "") + render(item);
        return text + "]";
    }
    // The sends of each overlay, in order; other sends by element name.
    std::vector<std::string> counters;
    std::vector<std::string> circles;
    std::vector<std::string> other;
    std::vector<std::pair<std::string, ValueDict>> sends;
    // Called on every send of a map, before it is recorded as text.
    std::function<void()> on_send;
};

// The recording backend (cursor away from the fail-safe corner) behind a stepped dispatcher.
struct RecordedKeys {
    RecordedKeys() {
        input->set_cursor({500, 400});
        dispatcher = std::make_shared<platform::InputDispatcher>(
            input, clock, [this](double s) { clock->advance(s); });
    }
    // Sends what is due, then hands back what was sent so far and forgets it.
    std::vector<std::string> sent() {
        dispatcher->pump();
        auto calls = input->calls();
        input->clear_calls();
        return calls;
    }
    // Lets `seconds` pass, then sent().
    std::vector<std::string> sent_after(double seconds) {
        clock->advance(seconds);
        return sent();
    }

    std::shared_ptr<platform::RecordingInput> input = std::make_shared<platform::RecordingInput>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<platform::InputDispatcher> dispatcher;
};

}  // namespace vantor::testing
