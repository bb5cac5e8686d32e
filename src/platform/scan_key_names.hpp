#pragma once
// The key names of the scan-code key output and their set-1 make codes. The arrows are named
// here but have no fixed code: their code comes from the keyboard layout when a key is sent.
// Kept below the handlers so that whoever configures keys can check a name when it is read.

#include <cstdint>
#include <optional>
#include <string>

namespace vantor::platform {

// The make code for `name`, used as given (all names are lower case); values from 0x400 up are
// 0x400 plus a game-input key code (the E0 key's make code with its high bit set). No value for
// the arrows or for a name outside the table.
std::optional<std::uint16_t> fixed_scan_code(const std::string& name);

// "up", "down", "left" or "right".
bool is_arrow_key_name(const std::string& name);

// Whether the scan-code key output sends anything for `name`, used as given.
bool is_scan_key_name(const std::string& name);

}  // namespace vantor::platform
