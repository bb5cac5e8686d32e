#pragma once
// Numbers crossing into integers or text go through these helpers only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor {

// Truncation toward zero. No value for a non-finite number or one outside the target range,
// so such a value never reaches a cast.
std::optional<int> trunc_to_int(double v);
std::optional<std::int64_t> trunc_to_int64(double v);

// The shortest text that reads back as the same double, in the form the data files use:
// "1.0" for whole numbers, "0.25", exponent form below 1e-4 and from 1e16 ("1e-05",
// "1.5e+16"), "inf", "-inf", "nan".
std::string format_real(double v);

// Strict number grammar over the whole text: an optional '-', ASCII digits and, for reals, an
// optional fraction and exponent. No spaces, no '+', no "inf"/"nan", no hexadecimal; overflow
// gives no value.
std::optional<std::int64_t> parse_int(std::string_view text);
std::optional<double> parse_real(std::string_view text);

// Whether the text has the shape of the grammar above, whatever its range: together with the
// parsers this tells an overflowing number ("1e999") from a text that is no number at all.
bool is_int_text(std::string_view text);
bool is_real_text(std::string_view text);

}  // namespace vantor
