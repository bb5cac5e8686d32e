#pragma once
// Splitting UTF-8 text into lines.

#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// Lines of `text`, split at LF, CR, CRLF (one break), VT, FF, the file/group/record
// separators, NEL, U+2028 and U+2029. A break at the very end starts no further line.
std::vector<std::string> split_text_lines(std::string_view text);

}  // namespace vantor
