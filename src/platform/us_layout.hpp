#pragma once
// The US keyboard layout as the Windows layout functions report it, for the backends that have no
// layout of their own to ask (X11 sends key symbols, the recording backend sends nothing).

#include <cstdint>
#include <optional>

#include "platform/system_input.hpp"

namespace vantor::platform {

// The virtual key and modifiers that type `c` on a US keyboard; no value when it has none.
std::optional<LayoutKey> us_layout_key(char32_t c);

// The set-1 scan code of `key` on a US keyboard (without the E0 prefix); 0 when it has none.
std::uint16_t us_scan_code(VirtualKey key);

}  // namespace vantor::platform
