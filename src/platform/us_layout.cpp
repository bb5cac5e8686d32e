#include "platform/us_layout.hpp"

#include <string_view>

namespace vantor::platform {

namespace {
constexpr std::uint8_t kShift = 1;
constexpr std::uint8_t kCtrl = 2;
}  // namespace

std::optional<LayoutKey> us_layout_key(char32_t c) {
    if (c >= U'a' && c <= U'z') return LayoutKey{VirtualKey(vk::letter_a + (c - U'a')), 0};
    if (c >= U'A' && c <= U'Z') return LayoutKey{VirtualKey(vk::letter_a + (c - U'A')), kShift};
    if (c >= U'0' && c <= U'9') return LayoutKey{VirtualKey(vk::digit_0 + (c - U'0')), 0};
    // The shifted digits, in the order of the digit keys 0 to 9.
    constexpr std::u32string_view shifted_digits = U")!@#$%^&*(";
    if (const auto i = shifted_digits.find(c); i != std::u32string_view::npos) {
        return LayoutKey{VirtualKey(vk::digit_0 + i), kShift};
    }
    struct Entry {
        char32_t plain;
        char32_t shifted;
        VirtualKey key;
    };
    static constexpr Entry punctuation[] = {
        {U';', U':', vk::oem_1},     {U'=', U'+', vk::oem_plus},   {U',', U'<', vk::oem_comma},
        {U'-', U'_', vk::oem_minus}, {U'.', U'>', vk::oem_period}, {U'/', U'?', vk::oem_2},
        {U'`', U'~', vk::oem_3},     {U'[', U'{', vk::oem_4},      {U'\\', U'|', vk::oem_5},
        {U']', U'}', vk::oem_6},     {U'\'', U'"', vk::oem_7},
    };
    for (const auto& e : punctuation) {
        if (c == e.plain) return LayoutKey{e.key, 0};
        if (c == e.shifted) return LayoutKey{e.key, kShift};
    }
    switch (c) {
        case U' ':
            return LayoutKey{vk::space, 0};
        case U'\b':
            return LayoutKey{vk::back, 0};
        case U'\t':
            return LayoutKey{vk::tab, 0};
        case U'\r':
            return LayoutKey{vk::enter, 0};
        case U'\n':
            return LayoutKey{vk::enter, kCtrl};
        case U'\x1b':
            return LayoutKey{vk::escape, 0};
        default:
            return std::nullopt;
    }
}

std::uint16_t us_scan_code(VirtualKey key) {
    // Letters A to Z and digits 0 to 9 in virtual-key order.
    static constexpr std::uint8_t letters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    static constexpr std::uint8_t digits[10] = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                                0x06, 0x07, 0x08, 0x09, 0x0A};
    static constexpr std::uint8_t numpad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (key >= vk::letter_a && key < vk::letter_a + 26) return letters[key - vk::letter_a];
    if (key >= vk::digit_0 && key < vk::digit_0 + 10) return digits[key - vk::digit_0];
    if (key >= vk::numpad_0 && key < vk::numpad_0 + 10) return numpad[key - vk::numpad_0];
    if (key >= vk::f1 && key < vk::f1 + 10) return static_cast<std::uint16_t>(0x3B + key - vk::f1);
    struct Entry {
        VirtualKey key;
        std::uint16_t scan;
    };
    static constexpr Entry table[] = {
        {vk::back, 0x0E},          {vk::tab, 0x0F},
        {vk::enter, 0x1C},         {vk::shift, 0x2A},
        {vk::control, 0x1D},       {vk::alt, 0x38},
        {vk::pause, 0x45},         {vk::caps_lock, 0x3A},
        {vk::escape, 0x01},        {vk::space, 0x39},
        {vk::page_up, 0x49},       {vk::page_down, 0x51},
        {vk::end, 0x4F},           {vk::home, 0x47},
        {vk::left, 0x4B},          {vk::up, 0x48},
        {vk::right, 0x4D},         {vk::down, 0x50},
        {vk::print_screen, 0x54},  {vk::insert, 0x52},
        {vk::del, 0x53},           {vk::left_windows, 0x5B},
        {vk::right_windows, 0x5C}, {vk::apps, 0x5D},
        {vk::multiply, 0x37},      {vk::add, 0x4E},
        {vk::subtract, 0x4A},      {vk::decimal, 0x53},
        {vk::divide, 0x35},        {vk::f1 + 10, 0x57},
        {vk::f1 + 11, 0x58},       {vk::num_lock, 0x45},
        {vk::scroll_lock, 0x46},   {vk::left_shift, 0x2A},
        {vk::right_shift, 0x36},   {vk::left_control, 0x1D},
        {vk::right_control, 0x1D}, {vk::left_alt, 0x38},
        {vk::right_alt, 0x38},     {vk::oem_1, 0x27},
        {vk::oem_plus, 0x0D},      {vk::oem_comma, 0x33},
        {vk::oem_minus, 0x0C},     {vk::oem_period, 0x34},
        {vk::oem_2, 0x35},         {vk::oem_3, 0x29},
        {vk::oem_4, 0x1A},         {vk::oem_5, 0x2B},
        {vk::oem_6, 0x1B},         {vk::oem_7, 0x28},
    };
    for (const auto& e : table) {
        if (e.key == key) return e.scan;
    }
    return 0;
}

}  // namespace vantor::platform
