/*
 * Typed reads of settings by path from Config::instance(). The error split is sharp: a value of
 * the wrong kind is a TypeError, while a value of the right kind outside its range is a
 * ValueError, and both name the path and what was expected. Reals must be finite. whole() is
 * shared by integer, whole_number and colour, and positive_numbers builds on number_list by
 * restating its errors.
 */
#include "tools/settings.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "tools/config.hpp"

namespace vantor::settings {

namespace {

// The message parts; the error types join them into one message.
std::vector<std::string> message(std::string_view path, std::string_view expected) {
    return {"Setting \"", std::string(path), "\" must be ", std::string(expected)};
}

[[noreturn]] void wrong_kind(std::string_view path, std::string_view expected) {
    throw TypeError(message(path, expected));
}

[[noreturn]] void out_of_range(std::string_view path, std::string_view expected) {
    throw ValueError(message(path, expected));
}

// JSON text cannot spell an infinity or NaN, but an in-memory edit can store one.
bool is_number(const nlohmann::ordered_json& v) {
    // The conversion to double also rejects integers? No: integers convert to finite doubles and
    // pass, while only infinities and NaN fail.
    return v.is_number() && std::isfinite(v.get<double>());
}

// The whole number at `path` as a 64-bit value; TypeError naming `expected` for anything else.
// An unsigned value beyond the signed range is clamped, which every caller rejects as too big.
std::int64_t whole(const nlohmann::ordered_json& v, std::string_view path,
                   std::string_view expected) {
    if (!v.is_number_integer()) wrong_kind(path, expected);
    // For example 2^64 - 1 comes back as the int64 maximum, which every caller's range check then
    // refuses.
    if (v.is_number_unsigned() &&
        v.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // Reals are already refused above, so a stored 1.0 is a TypeError rather than being taken as
    // 1.
    return v.get<std::int64_t>();
}

}  // namespace

double number(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    if (!is_number(v)) wrong_kind(path, "a number");
    return v.get<double>();
}

int integer(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    constexpr std::string_view expected = "a whole number in the range of int";
    const std::int64_t i = whole(v, path, expected);
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
        out_of_range(path, expected);
    }
    return static_cast<int>(i);
}

int whole_number(std::string_view path, int minimum) {
    const auto v = Config::instance().get_data(path);
    // Built at run time because the message includes the minimum.
    const std::string expected = "a whole number of at least " + std::to_string(minimum);
    const std::int64_t i = whole(v, path, expected);
    if (i < minimum || i > std::numeric_limits<int>::max()) out_of_range(path, expected);
    return static_cast<int>(i);
}

// A window length must be at least 1.
int window_length(std::string_view path) { return whole_number(path, 1); }

bool boolean(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    if (!v.is_boolean()) wrong_kind(path, "true or false");
    return v.get<bool>();
}

std::string text(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    if (!v.is_string()) wrong_kind(path, "a text");
    return v.get<std::string>();
}

std::vector<double> number_list(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    constexpr std::string_view expected = "a list of numbers";
    if (!v.is_array()) wrong_kind(path, expected);
    std::vector<double> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        // One non-number or non-finite element rejects the whole list.
        if (!is_number(item)) wrong_kind(path, expected);
        out.push_back(item.get<double>());
    }
    return out;
}

std::vector<double> positive_numbers(std::string_view path) {
    constexpr std::string_view expected = "a non-empty list of numbers above 0";
    std::vector<double> out;
    try {
        out = number_list(path);
    } catch (const TypeError&) {
        // The TypeError is raised again with this function's expected text, so the message
        // describes the stricter rule.
        wrong_kind(path, expected);
    }
    // An empty list has the right kind but no usable value, so it is a ValueError.
    if (out.empty()) out_of_range(path, expected);
    for (const double d : out) {
        // Zero fails as well as negatives.
        if (d <= 0) out_of_range(path, expected);
    }
    return out;
}

std::vector<std::string> text_list(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    constexpr std::string_view expected = "a list of texts";
    if (!v.is_array()) wrong_kind(path, expected);
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        if (!item.is_string()) wrong_kind(path, expected);
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::array<int, 3> colour(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    constexpr std::string_view expected = "three whole numbers from 0 to 255 (blue, green, red)";
    // A list of the wrong length is a TypeError, while a channel outside 0 to 255 is a ValueError.
    if (!v.is_array() || v.size() != 3) wrong_kind(path, expected);
    std::array<int, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Every channel goes through whole(), so a real such as 12.0 is a TypeError.
        const std::int64_t c = whole(v[i], path, expected);
        if (c < 0 || c > 255) out_of_range(path, expected);
        out[i] = static_cast<int>(c);
    }
    return out;
}

}  // namespace vantor::settings
