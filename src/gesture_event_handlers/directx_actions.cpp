/*
 * Turns key names and click requests into scan-code and button records queued on the input
 * dispatcher. scan_code_for takes the arrows' codes from the dispatcher, marked extended, and the
 * rest from the fixed table. queue_press lower-cases long names and schedules a down at 0 s and an
 * up after kPressHold. Keyboard's key_down and key_up send single records without lower-casing,
 * and Clicker queues one click record per call.
 */
#include "gesture_event_handlers/directx_actions.hpp"

#include <algorithm>
#include <cctype>

#include "platform/scan_key_names.hpp"

namespace vantor::directx_actions {

namespace {

using platform::QueuedInput;
using platform::ScanCode;

// Only names of two or more characters are lowered: "Space" becomes "space", while "A" stays "A".
std::string lower_long_name(std::string name) {
    if (name.size() > 1) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    return name;
}

}  // namespace

std::optional<ScanCode> scan_code_for(const std::string& name,
                                      platform::InputDispatcher& dispatcher) {
    struct Arrow {
        const char* name;
        platform::VirtualKey key;
    };
    // Checked before the fixed table, so these four names always get the dispatcher's code with
    // the extended flag.
    static constexpr Arrow arrows[] = {{"up", platform::vk::up},
                                       {"left", platform::vk::left},
                                       {"down", platform::vk::down},
                                       {"right", platform::vk::right}};
    for (const auto& a : arrows) {
        if (name == a.name) return ScanCode{dispatcher.arrow_scan_code(a.key), true};
    }
    const auto code = platform::fixed_scan_code(name);
    if (!code) return std::nullopt;
    return ScanCode{*code, false};
}

std::optional<platform::InputDispatcher::Ticket> queue_press(
    const std::string& key, platform::InputDispatcher& dispatcher) {
    const auto code = scan_code_for(lower_long_name(key), dispatcher);
    if (!code) return std::nullopt;
    // Both records go in one schedule call, with offsets 0.0 and kPressHold, giving a hold of 0.1
    // s.
    return dispatcher.schedule({{0.0, {QueuedInput::Kind::scan_down, *code}},
                                {kPressHold, {QueuedInput::Kind::scan_up, *code}}});
}

Keyboard::Keyboard(std::shared_ptr<platform::InputDispatcher> dispatcher)
    : dispatcher_(std::move(dispatcher)) {}

// The ticket is dropped, and a name outside the table sends nothing without any report.
void Keyboard::key_press(const std::string& key) { queue_press(key, *dispatcher_); }

void Keyboard::key_down(const std::string& key) { queue(key, true); }

void Keyboard::key_up(const std::string& key) { queue(key, false); }

void Keyboard::queue(const std::string& key, bool down) {
    const auto code = scan_code_for(key, *dispatcher_);
    if (!code) return;
    dispatcher_->schedule(
        {{0.0, {down ? QueuedInput::Kind::scan_down : QueuedInput::Kind::scan_up, *code}}});
}

Clicker::Clicker(std::shared_ptr<platform::InputDispatcher> dispatcher)
    : dispatcher_(std::move(dispatcher)) {}

void Clicker::left_click() { click("left"); }

void Clicker::right_click() { click("right"); }

void Clicker::click(const std::string& which) {
    QueuedInput input;
    input.kind = QueuedInput::Kind::click;
    // Only exactly "left" gives the left button; "Left" or an empty text gives a right click.
    input.button = which == "left" ? platform::MouseButton::left : platform::MouseButton::right;
    dispatcher_->schedule({{0.0, input}});
}

}  // namespace vantor::directx_actions
