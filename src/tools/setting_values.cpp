/*
 * Typed reads of single settings from Config::instance(). Each function fetches its key on its own
 * and throws TypeError or ValueError naming the key when the value has the wrong kind or size. The
 * file shares no state beyond the config singleton.
 */
#include "tools/setting_values.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "tools/config.hpp"

namespace vantor {

namespace {
[[noreturn]] void wrong_kind(std::string_view key, const char* wanted) {
    throw TypeError(
        std::vector<std::string>{"Setting \"", std::string(key), "\" must be ", wanted});
}
}  // namespace

int setting_int(std::string_view key) {
    const auto value = Config::instance().get_data(key);
    if (!value.is_number_integer()) wrong_kind(key, "an integer");
    // nlohmann counts signed and unsigned values as integers, and a non-negative value may be
    // stored unsigned, so that case is checked only against the int maximum.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            wrong_kind(key, "an integer in the range of int");
        }
        return static_cast<int>(u);
    }
    const auto i = value.get<std::int64_t>();
    // A value outside int, such as 3000000000, is a TypeError here, not a ValueError.
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
        wrong_kind(key, "an integer in the range of int");
    }
    return static_cast<int>(i);
}

int setting_whole_number(std::string_view key, int minimum) {
    const auto value = Config::instance().get_data(key);
    if (value.is_number_unsigned()) {
        // The minimum is compared only after the maximum check, once the value is known to fit in
        // int64; with minimum 1 a stored 0 fails.
        if (value.get<std::uint64_t>() <=
                static_cast<std::uint64_t>(std::numeric_limits<int>::max()) &&
            static_cast<std::int64_t>(value.get<std::uint64_t>()) >= minimum) {
            return static_cast<int>(value.get<std::uint64_t>());
        }
    } else if (value.is_number_integer()) {
        const auto i = value.get<std::int64_t>();
        if (i >= minimum && i <= std::numeric_limits<int>::max()) return static_cast<int>(i);
    }
    // Reals, texts and other kinds fall through to a ValueError as well, unlike setting_int.
    throw ValueError(std::vector<std::string>{"Setting \"", std::string(key),
                                              "\" must be a whole number of at least ",
                                              std::to_string(minimum)});
}

double setting_number(std::string_view key) {
    const auto value = Config::instance().get_data(key);
    if (!value.is_number()) wrong_kind(key, "a number");
    // Integers are converted to double, so very large 64-bit values may round.
    return value.get<double>();
}

std::string setting_text(std::string_view key) {
    const auto value = Config::instance().get_data(key);
    if (!value.is_string()) wrong_kind(key, "a text");
    return value.get<std::string>();
}

}  // namespace vantor
