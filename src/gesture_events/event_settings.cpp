/*
 * Typed reads from the Config store, each fetching the value at a path and checking its kind.
 * wrong_kind throws a TypeError naming the path and never returns, so each reader's final get only
 * runs on a value that passed its check.
 */
#include "gesture_events/event_settings.hpp"

#include <cmath>
#include <limits>

#include "core/errors.hpp"
#include "tools/config.hpp"

namespace vantor::event_settings {

namespace {

[[noreturn]] void wrong_kind(std::string_view path, const char* expected) {
    throw TypeError(std::vector<std::string>{"Setting ", std::string(path), " must be ", expected});
}

bool is_real_number(const nlohmann::ordered_json& v) {
    // NaN and infinities are refused along with non-numbers, so later arithmetic only sees finite
    // values.
    return v.is_number() && std::isfinite(v.get<double>());
}

}  // namespace

double read_number(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    if (!is_real_number(v)) wrong_kind(path, "a number");
    return v.get<double>();
}

int read_int(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        // A whole number outside int, such as 3000000000, is refused as if it were not a whole
        // number at all.
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()) {
            return static_cast<int>(i);
        }
    }
    // Reached for a non-integer or one out of range; because wrong_kind never returns, no return
    // statement is needed.
    wrong_kind(path, "a whole number");
}

bool read_bool(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    if (!v.is_boolean()) wrong_kind(path, "true or false");
    return v.get<bool>();
}

std::string read_text(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    if (!v.is_string()) wrong_kind(path, "a text");
    return v.get<std::string>();
}

std::vector<double> read_number_list(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    if (!v.is_array()) wrong_kind(path, "a list of numbers");
    std::vector<double> out;
    for (const auto& item : v) {
        // One bad item refuses the whole list; an empty array gives an empty vector.
        if (!is_real_number(item)) wrong_kind(path, "a list of numbers");
        out.push_back(item.get<double>());
    }
    return out;
}

std::vector<std::string> read_text_list(std::string_view path) {
    const auto v = Config::instance().get_data(path);
    if (!v.is_array()) wrong_kind(path, "a list of texts");
    std::vector<std::string> out;
    for (const auto& item : v) {
        if (!item.is_string()) wrong_kind(path, "a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace vantor::event_settings
