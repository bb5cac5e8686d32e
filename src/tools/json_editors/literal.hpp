#pragma once
// The literal form that text input to the editors may use for structured values: texts in
// single or double quotes, signed numbers, True, False, None, [lists], (fixed sequences),
// {maps: with members} and {sets}, with blanks between the parts and a trailing comma.
// Fixed sequences and sets become JSON arrays (a set keeps the first of equal members).

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vantor {

// ValueError for text that is not one literal; TypeError for a map key or set member that
// cannot be one (a list, map or set), or a map key that JSON cannot hold (a fixed sequence).
// Numbers follow the strict grammar of core/numeric.hpp; an overflowing one is a ValueError.
nlohmann::ordered_json parse_literal(std::string_view text);

// The literal form of a value, as it is printed: {'index_pinched': True, 'speed': 0.5}.
std::string to_literal(const nlohmann::ordered_json& value);

}  // namespace vantor
