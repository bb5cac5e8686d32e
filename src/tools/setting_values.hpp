#pragma once
// Typed reads of single settings: the key is named in the error when the value has the
// wrong kind, so a hand-edited config.json fails early and clearly.

#include <string>
#include <string_view>

namespace vantor {

// An integer setting; a real, text or anything else is a TypeError naming the key.
int setting_int(std::string_view key);
// A whole number from `minimum` up to the largest int; anything else (a real, a text, a
// smaller number) is a ValueError naming the key.
int setting_whole_number(std::string_view key, int minimum);
// A number setting (integer or real); anything else is a TypeError naming the key.
double setting_number(std::string_view key);
// A text setting.
std::string setting_text(std::string_view key);

}  // namespace vantor
