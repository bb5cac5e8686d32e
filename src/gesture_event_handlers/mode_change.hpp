#pragma once
// The mode-change triggers: "ModeChange" requests one named mode, "IterativeModeChange" passes
// the mode-change callback through (no argument: the next mode of the iteration order).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"

namespace vantor {

using ModeChangeFn = std::function<void(std::optional<std::string>)>;

// The keys of "modes" in mode_controller.json of the data folder, in file order.
std::vector<std::string> defined_mode_names();

// A trigger without arguments that requests `mode`. Fails at once, naming the mode, when
// `defined_modes` lacks it, so a misspelt mode stops the mode from loading instead of failing
// on every later frame.
TriggerFn make_mode_change_trigger(ModeChangeFn mode_change_method, const std::string& mode,
                                   const std::vector<std::string>& defined_modes);

// The callback as a trigger: no argument requests the next mode, one text or none argument
// requests that mode.
TriggerFn make_iterative_mode_change_trigger(ModeChangeFn mode_change_method);

}  // namespace vantor
