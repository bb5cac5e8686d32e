#pragma once
// Settings of the handlers, read through Config and checked at once: a wrong value fails the
// handler's construction with an error that names the key.

#include <string_view>
#include <vector>

namespace vantor::handler_settings {

// A whole number of at least 1 (a smoothing window length).
int window_length(std::string_view path);
// A whole number from `minimum` up to the largest int.
int whole_number(std::string_view path, int minimum);
// A finite number.
double number(std::string_view path);
// A non-empty list of finite numbers above 0.
std::vector<double> positive_numbers(std::string_view path);

}  // namespace vantor::handler_settings
