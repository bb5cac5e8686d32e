/*
 * Maps key names to fixed scan codes through a table built once on first use, and answers whether
 * a name is a known scan-code key. Several spellings share one code, such as "del" and "delete".
 * The arrow names are not in the table and are recognised by is_arrow_key_name() alone.
 */
#include "platform/scan_key_names.hpp"

#include <string>
#include <unordered_map>

namespace vantor::platform {

namespace {

// "f1", "num0", ... (appended: GCC 12 at -O3 misreads a literal plus to_string as overlapping).
std::string numbered(const char* prefix, int n) {
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

const std::unordered_map<std::string, std::uint16_t>& scan_table() {
    // The lambda runs once, during the static's initialisation, which C++ makes safe across
    // threads; later calls get the finished table.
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
        // f1 to f10 get consecutive codes from 0x3B, so f10 gets 0x44; f11 and f12 come from the
        // list above.
        for (int i = 0; i < 10; ++i) {
            t[numbered("f", i + 1)] = static_cast<std::uint16_t>(0x3B + i);
        }
        // Digits in keyboard order, so "1" gets 0x02 and "0", which comes last, gets 0x0B.
        const std::string digits = "1234567890";
        for (std::size_t i = 0; i < digits.size(); ++i) {
            t[std::string(1, digits[i])] = static_cast<std::uint16_t>(0x02 + i);
        }
        // Each row gets consecutive codes from its first letter; for example, "p" is 0x10 + 9 =
        // 0x19 and "m" is 0x2C + 6 = 0x32.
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

}  // namespace

// An exact, case-sensitive lookup: "Esc" finds nothing, while "esc" and "escape" both give 0x01.
std::optional<std::uint16_t> fixed_scan_code(const std::string& name) {
    const auto& table = scan_table();
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

bool is_arrow_key_name(const std::string& name) {
    return name == "up" || name == "down" || name == "left" || name == "right";
}

bool is_scan_key_name(const std::string& name) {
    // The arrows count as scan keys although fixed_scan_code() has no code for them.
    return is_arrow_key_name(name) || fixed_scan_code(name).has_value();
}

}  // namespace vantor::platform
