#pragma once
// Virtual-key codes: the numbering of the Windows virtual keys, which the key outputs use on
// every platform; the X11 backend maps them to key symbols.

#include <cstdint>
#include <cstdio>
#include <string>

namespace vantor::platform {

using VirtualKey = std::uint16_t;

namespace vk {
inline constexpr VirtualKey back = 0x08;
inline constexpr VirtualKey tab = 0x09;
inline constexpr VirtualKey clear = 0x0C;
inline constexpr VirtualKey enter = 0x0D;
inline constexpr VirtualKey shift = 0x10;
inline constexpr VirtualKey control = 0x11;
inline constexpr VirtualKey alt = 0x12;
inline constexpr VirtualKey pause = 0x13;
inline constexpr VirtualKey caps_lock = 0x14;
inline constexpr VirtualKey kana = 0x15;  // also Hangul
inline constexpr VirtualKey junja = 0x17;
inline constexpr VirtualKey ime_final = 0x18;
inline constexpr VirtualKey kanji = 0x19;  // also Hanja
inline constexpr VirtualKey escape = 0x1B;
inline constexpr VirtualKey convert = 0x1C;
inline constexpr VirtualKey nonconvert = 0x1D;
inline constexpr VirtualKey accept = 0x1E;
inline constexpr VirtualKey mode_change = 0x1F;
inline constexpr VirtualKey space = 0x20;
inline constexpr VirtualKey page_up = 0x21;
inline constexpr VirtualKey page_down = 0x22;
inline constexpr VirtualKey end = 0x23;
inline constexpr VirtualKey home = 0x24;
inline constexpr VirtualKey left = 0x25;
inline constexpr VirtualKey up = 0x26;
inline constexpr VirtualKey right = 0x27;
inline constexpr VirtualKey down = 0x28;
inline constexpr VirtualKey select = 0x29;
inline constexpr VirtualKey print = 0x2A;
inline constexpr VirtualKey execute = 0x2B;
inline constexpr VirtualKey print_screen = 0x2C;
inline constexpr VirtualKey insert = 0x2D;
inline constexpr VirtualKey del = 0x2E;
inline constexpr VirtualKey help = 0x2F;
inline constexpr VirtualKey digit_0 = 0x30;   // to 0x39
inline constexpr VirtualKey letter_a = 0x41;  // to 0x5A
inline constexpr VirtualKey left_windows = 0x5B;
inline constexpr VirtualKey right_windows = 0x5C;
inline constexpr VirtualKey apps = 0x5D;
inline constexpr VirtualKey sleep = 0x5F;
inline constexpr VirtualKey numpad_0 = 0x60;  // to 0x69
inline constexpr VirtualKey multiply = 0x6A;
inline constexpr VirtualKey add = 0x6B;
inline constexpr VirtualKey separator = 0x6C;
inline constexpr VirtualKey subtract = 0x6D;
inline constexpr VirtualKey decimal = 0x6E;
inline constexpr VirtualKey divide = 0x6F;
inline constexpr VirtualKey f1 = 0x70;  // to F24 = 0x87
inline constexpr VirtualKey num_lock = 0x90;
inline constexpr VirtualKey scroll_lock = 0x91;
inline constexpr VirtualKey left_shift = 0xA0;
inline constexpr VirtualKey right_shift = 0xA1;
inline constexpr VirtualKey left_control = 0xA2;
inline constexpr VirtualKey right_control = 0xA3;
inline constexpr VirtualKey left_alt = 0xA4;
inline constexpr VirtualKey right_alt = 0xA5;
inline constexpr VirtualKey browser_back = 0xA6;
inline constexpr VirtualKey browser_forward = 0xA7;
inline constexpr VirtualKey browser_refresh = 0xA8;
inline constexpr VirtualKey browser_stop = 0xA9;
inline constexpr VirtualKey browser_search = 0xAA;
inline constexpr VirtualKey browser_favorites = 0xAB;
inline constexpr VirtualKey browser_home = 0xAC;
inline constexpr VirtualKey volume_mute = 0xAD;
inline constexpr VirtualKey volume_down = 0xAE;
inline constexpr VirtualKey volume_up = 0xAF;
inline constexpr VirtualKey media_next = 0xB0;
inline constexpr VirtualKey media_previous = 0xB1;
inline constexpr VirtualKey media_stop = 0xB2;
inline constexpr VirtualKey media_play_pause = 0xB3;
inline constexpr VirtualKey launch_mail = 0xB4;
inline constexpr VirtualKey launch_media_select = 0xB5;
inline constexpr VirtualKey launch_app1 = 0xB6;
inline constexpr VirtualKey launch_app2 = 0xB7;
inline constexpr VirtualKey oem_1 = 0xBA;  // ;:
inline constexpr VirtualKey oem_plus = 0xBB;
inline constexpr VirtualKey oem_comma = 0xBC;
inline constexpr VirtualKey oem_minus = 0xBD;
inline constexpr VirtualKey oem_period = 0xBE;
inline constexpr VirtualKey oem_2 = 0xBF;  // /?
inline constexpr VirtualKey oem_3 = 0xC0;  // `~
inline constexpr VirtualKey oem_4 = 0xDB;  // [{
inline constexpr VirtualKey oem_5 = 0xDC;  // \|
inline constexpr VirtualKey oem_6 = 0xDD;  // ]}
inline constexpr VirtualKey oem_7 = 0xDE;  // '"
}  // namespace vk

// A key, scan or character code as logs and refusals print it: "0x" and at least two lower-case
// hexadecimal digits ("0x1b", "0x1e0").
inline std::string key_code_text(unsigned code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x", code);
    return text;
}

}  // namespace vantor::platform
