#pragma once
// Typed reads of single settings from the settings store (config.json), checked at once so a
// hand-edited file fails when the part that reads it is built, not as a wrong number mid-frame.
// One error kind per fault, each naming the key path the same way:
//   - a missing key: the store's KeyError "JSON path does not exist";
//   - a value of the wrong kind: TypeError 'Setting "<path>" must be <what>';
//   - a value of the right kind out of range: ValueError 'Setting "<path>" must be <what>'.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::settings {

// A number (whole or real).
double number(std::string_view path);
// A whole number in the range of int (a real such as 2.5 or 2.0 is the wrong kind).
int integer(std::string_view path);
// A whole number from `minimum` up to the largest int.
int whole_number(std::string_view path, int minimum);
// A whole number of at least 1 (a smoothing window length, a queue size).
int window_length(std::string_view path);
// true or false.
bool boolean(std::string_view path);
// A text.
std::string text(std::string_view path);
// A list of numbers, possibly empty.
std::vector<double> number_list(std::string_view path);
// A non-empty list of numbers above 0.
std::vector<double> positive_numbers(std::string_view path);
// A list of texts, possibly empty.
std::vector<std::string> text_list(std::string_view path);
// A colour of the preview: three whole numbers from 0 to 255 (blue, green, red).
std::array<int, 3> colour(std::string_view path);

}  // namespace vantor::settings
