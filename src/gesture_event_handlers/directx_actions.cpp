#include "gesture_event_handlers/directx_actions.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace vantor::directx_actions {

namespace {

// "f1", "num0", ... (appended: GCC 12 at -O3 misreads a literal plus to_string as overlapping).
std::string numbered(const char* prefix, int n) {
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

using platform::QueuedInput;
using platform::ScanCode;

// Set-1 make codes; values from 0x400 up are 0x400 plus a game-input key code (the E0 key's
// make code with its high bit set). The arrows come from the layout.
const std::unordered_map<std::string, std::uint16_t>& scan_table() {
    static const auto table = [] {
        std::unordered_map<std::string, std::uint16_t> t = {
            {"escape", 0x01},      {"esc", 0x01},        {"f11", 0x57},       {"f12", 0x58},
            {"printscreen", 0xB7}, {"prntscrn", 0xB7},   {"prtsc", 0xB7},     {"prtscr", 0xB7},
            {"scrolllock", 0x46},  {"pause", 0xC5},      {"`", 0x29},         {"-", 0x0C},
            {"=", 0x0D},           {"backspace", 0x0E},  {"insert", 0x4D2},   {"home", 0x4C7},
            {"pageup", 0x4C9},     {"pagedown", 0x4D1},  {"numlock", 0x45},   {"divide", 0x4B5},
            {"multiply", 0x37},    {"subtract", 0x4A},   {"add", 0x4E},       {"decimal", 0x53},
            {"tab", 0x0F},         {"[", 0x1A},          {"]", 0x1B},         {"\\", 0x2B},
            {"del", 0x4D3},        {"delete", 0x4D3},    {"end", 0x4CF},      {"capslock", 0x3A},
            {";", 0x27},           {"'", 0x28},          {"enter", 0x1C},     {"return", 0x1C},
            {"shift", 0x2A},       {"shiftleft", 0x2A},  {",", 0x33},         {".", 0x34},
            {"/", 0x35},           {"shiftright", 0x36}, {"ctrl", 0x1D},      {"ctrlleft", 0x1D},
            {"win", 0x4DB},        {"winleft", 0x4DB},   {"alt", 0x38},       {"altleft", 0x38},
            {" ", 0x39},           {"space", 0x39},      {"altright", 0x4B8}, {"winright", 0x4DC},
            {"apps", 0x4DD},       {"ctrlright", 0x49D},
        };
        for (int i = 0; i < 10; ++i) {
            t[numbered("f", i + 1)] = static_cast<std::uint16_t>(0x3B + i);
        }
        const std::string digits = "1234567890";
        for (std::size_t i = 0; i < digits.size(); ++i) {
            t[std::string(1, digits[i])] = static_cast<std::uint16_t>(0x02 + i);
        }
        const auto row = [&t](const std::string& letters, std::uint16_t first) {
            for (std::size_t i = 0; i < letters.size(); ++i) {
                t[std::string(1, letters[i])] = static_cast<std::uint16_t>(first + i);
            }
        };
        row("qwertyuiop", 0x10);
        row("asdfghjkl", 0x1E);
        row("zxcvbnm", 0x2C);
        return t;
    }();
    return table;
}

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
    static constexpr Arrow arrows[] = {{"up", platform::vk::up},
                                       {"left", platform::vk::left},
                                       {"down", platform::vk::down},
                                       {"right", platform::vk::right}};
    for (const auto& a : arrows) {
        if (name == a.name) return ScanCode{dispatcher.arrow_scan_code(a.key), true};
    }
    const auto& table = scan_table();
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return ScanCode{it->second, false};
}

std::optional<platform::InputDispatcher::Ticket> queue_press(
    const std::string& key, platform::InputDispatcher& dispatcher) {
    const auto code = scan_code_for(lower_long_name(key), dispatcher);
    if (!code) return std::nullopt;
    return dispatcher.schedule({{0.0, {QueuedInput::Kind::scan_down, *code}},
                                {kPressHold, {QueuedInput::Kind::scan_up, *code}}});
}

Keyboard::Keyboard(std::shared_ptr<platform::InputDispatcher> dispatcher)
    : dispatcher_(std::move(dispatcher)) {}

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
    input.button = which == "left" ? platform::MouseButton::left : platform::MouseButton::right;
    dispatcher_->schedule({{0.0, input}});
}

}  // namespace vantor::directx_actions
