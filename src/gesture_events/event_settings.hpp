#pragma once
// Typed reads of the settings the events take at construction. A missing key fails with the
// store's KeyError; a value of the wrong kind fails with a TypeError naming the key, so a bad
// config.json is reported when the mode loads, not as a wrong number mid-frame.

#include <string>
#include <string_view>
#include <vector>

namespace vantor::event_settings {

double read_number(std::string_view path);
int read_int(std::string_view path);
bool read_bool(std::string_view path);
std::string read_text(std::string_view path);
std::vector<double> read_number_list(std::string_view path);
std::vector<std::string> read_text_list(std::string_view path);

}  // namespace vantor::event_settings
