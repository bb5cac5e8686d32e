/*
 * Reads one setting at a time from the Config singleton by its path and checks its kind and range
 * before handing it back. The caller gets either a usable value or a ValueError that names the key
 * and says what it must be. Each reader fetches the value once, tests it, and then either converts
 * it or calls bad, which never returns.
 */
#include "gesture_event_handlers/handler_settings.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "core/errors.hpp"
#include "tools/config.hpp"

namespace vantor::handler_settings {

namespace {
// Builds the message "Setting <path> must be <expected>" from pieces. Being noreturn lets each
// reader end after calling it without a return statement.
[[noreturn]] void bad(std::string_view path, const char* expected) {
    throw ValueError(
        std::vector<std::string>{"Setting ", std::string(path), " must be ", expected});
}
}  // namespace

int window_length(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    // Only unsigned integers pass, so negative numbers and fractions are refused before the cast.
    // The upper bound stops the cast to int from overflowing: for example, 3000000000 fails.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() >= 1 &&
        v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        return static_cast<int>(v.get<std::uint64_t>());
    }
    bad(path, "a whole number of at least 1");
}

int whole_number(std::string_view path, int minimum) {
    const auto v = Config::instance().get_data(path);
    if (v.is_number_integer() && v.get<std::int64_t>() >= minimum &&
        v.get<std::int64_t>() <= std::numeric_limits<int>::max()) {
        return static_cast<int>(v.get<std::int64_t>());
    }
    // The temporary string lives until the end of the full expression, so its pointer stays valid
    // while bad copies it into the message.
    bad(path, ("a whole number of at least " + std::to_string(minimum)).c_str());
}

double number(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    // is_number also accepts integers, which get<double> converts. NaN and the infinities are
    // refused.
    if (!v.is_number() || !std::isfinite(v.get<double>())) bad(path, "a finite number");
    return v.get<double>();
}

std::vector<double> positive_numbers(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    const char* expected = "a non-empty list of finite numbers above 0";
    if (!v.is_array() || v.empty()) bad(path, expected);
    std::vector<double> out;
    for (const auto& e : v) {
        if (!e.is_number()) bad(path, expected);
        const double d = e.get<double>();
        // Zero or a negative element fails the whole list, so no partial list is ever returned.
        if (!std::isfinite(d) || d <= 0) bad(path, expected);
        out.push_back(d);
    }
    return out;
}

}  // namespace vantor::handler_settings
