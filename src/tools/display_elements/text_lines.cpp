/*
 * Splits text into lines at line-break characters. break_length reports how many bytes the break
 * at a position occupies, and split_text_lines cuts the text there. A break at the very end adds
 * no empty line, and empty text gives no lines.
 */
#include "tools/display_elements/text_lines.hpp"

namespace vantor {

namespace {
// Length in bytes of the line break starting at `i`, or 0.
std::size_t break_length(std::string_view t, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    // CR followed by LF counts as a single break.
    if (c == '\r') return (i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f' || c == 0x1c || c == 0x1d || c == 0x1e) return 1;
    // Multi-byte breaks match only when all of their bytes lie inside the text.
    if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(t[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(t[i + 2]) == 0xA9)) {
        return 3;
    }
    return 0;
}
}  // namespace

std::vector<std::string> split_text_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    // "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives "a", an empty line and "b".
    while (i < text.size()) {
        const std::size_t n = break_length(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        i += n;
        start = i;
    }
    // Text after the last break becomes the final line.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace vantor
