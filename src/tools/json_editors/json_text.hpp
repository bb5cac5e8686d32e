#pragma once
// The text form of the data files: what save writes and what loading accepts.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vantor {

// Deeper documents and values are refused, so that nothing recursing over them can exhaust
// the stack.
inline constexpr int kMaxJsonDepth = 512;

// Four spaces per level, one member or element per line, members in stored order, plain ASCII
// (\u escapes, surrogate pairs beyond the basic plane), reals in their shortest round-trip
// form, no line end at the end. TypeError for a value JSON cannot hold (a non-finite real,
// text that is not UTF-8, nesting beyond kMaxJsonDepth).
std::string to_saved_json(const nlohmann::ordered_json& value);

// Parses a whole document. Member order is kept; a repeated key keeps its first place and its
// last value. ValueError naming `source` when the text is not JSON or nests too deeply.
nlohmann::ordered_json parse_json_document(std::string_view text, const std::string& source);

}  // namespace vantor
