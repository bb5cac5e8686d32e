#pragma once
// The "height" and "width" constructor arguments of the elements that need the frame size.

#include <string_view>
#include <utility>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

// (height, width) in pixels; TypeError when either is missing, unknown names are given, or a
// value is not an integer in the range of int.
std::pair<int, int> frame_size_args(const DisplayArgs& args, std::string_view element);

}  // namespace vantor
