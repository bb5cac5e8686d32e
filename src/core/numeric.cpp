/*
 * Converts between text and numbers under a strict grammar. well_formed accepts an optional
 * leading minus and digits, plus a fraction and exponent for reals, and both parsers reject
 * anything else before calling from_chars. trunc_to_* truncate toward zero and return empty for
 * NaN, infinities and out-of-range values. format_real prints doubles in a Python-like shape.
 */
#include "core/numeric.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vantor {

namespace {
template <typename Int>
std::optional<Int> trunc_to(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double t = std::trunc(v);
    // Both bounds are exact in a double: -2^(bits-1) and 2^(bits-1).
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = -lo;
    // For int, lo is -2147483648 and hi 2147483648: 2147483647.9 truncates to 2147483647 and
    // passes, while 2147483648.0 is refused.
    if (t < lo || t >= hi) return std::nullopt;
    return static_cast<Int>(t);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the strict grammar; `allow_real` admits a fraction and an exponent.
bool well_formed(std::string_view s, bool allow_real) {
    // As reals, "-5", "5." and ".5" pass, while "-", "1e", "+1" and "" fail; as integers, "5."
    // fails too.
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (allow_real && i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (allow_real && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}
}  // namespace

std::optional<int> trunc_to_int(double v) { return trunc_to<int>(v); }
std::optional<std::int64_t> trunc_to_int64(double v) { return trunc_to<std::int64_t>(v); }

std::string format_real(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    // Shortest round-trip digits in scientific form tell the decimal exponent.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, end);
    const auto epos = sci.find('e');
    const int exponent = std::stoi(sci.substr(epos + 1));
    // 1e16 gives "1e+16" and 0.00001 gives "1e-05", while 0.0001 and 123.5 take the fixed branch.
    if (exponent < -4 || exponent >= 16) {
        // Python-like: mantissa, 'e', sign, at least two exponent digits.
        std::string out = sci.substr(0, epos);
        const int mag = exponent < 0 ? -exponent : exponent;
        out += exponent < 0 ? "e-" : "e+";
        if (mag < 10) out += '0';
        out += std::to_string(mag);
        return out;
    }
    const auto fixed_result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string fixed(buf, fixed_result.ptr);
    // A whole number gets a fraction: 100.0 prints as "100.0", not "100".
    if (fixed.find('.') == std::string::npos) fixed += ".0";
    return fixed;
}

std::optional<std::int64_t> parse_int(std::string_view text) {
    if (!well_formed(text, false)) return std::nullopt;
    std::int64_t out = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars reports overflow as an error, so "9223372036854775808" is refused.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return out;
}

std::optional<double> parse_real(std::string_view text) {
    if (!well_formed(text, true)) return std::nullopt;
    double out = 0;
    auto [ptr, ec] =
        std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
    // "1e400" is well formed but out of range, so it is refused as well.
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(out))
        return std::nullopt;
    return out;
}

bool is_int_text(std::string_view text) { return well_formed(text, false); }
bool is_real_text(std::string_view text) { return well_formed(text, true); }

}  // namespace vantor
