#pragma once
// Strict UTF-8 decoding, for the places that must escape or check text code point by code point.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantor {

// The code point that starts at `pos`, moving `pos` past it. No value (and `pos` unchanged)
// for bytes that are not UTF-8: a stray continuation byte, a cut-off sequence, an overlong
// form, a surrogate or a value beyond U+10FFFF.
std::optional<char32_t> next_utf8_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `cp`, which must be a valid scalar value.
void append_utf8(std::string& out, char32_t cp);

}  // namespace vantor
