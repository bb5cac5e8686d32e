#pragma once
// The modalities by module name ("hand", "speech", ...): the class-level type of each (for the
// one-time set-up and calibration) and how to make a module object. The facade and the gesture
// loader share this one table.

#include <functional>
#include <memory>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <string>

#include "core/module.hpp"

namespace vantor {

struct ModuleClass {
    // The class-level settings and hooks; built on first use, so a failure reaches the caller.
    std::function<ModuleType&()> type;
    // A new module object (runs the class's one-time set-up unless it has run).
    std::function<std::shared_ptr<Module>()> create;
};

template <class M>
ModuleClass module_class_of() {
    return {[]() -> ModuleType& { return M::module_type(); },
            []() -> std::shared_ptr<Module> { return std::make_shared<M>(); }};
}

using ModuleTable = nlohmann::ordered_map<std::string, ModuleClass>;

// The table in its fixed order, with any test replacements applied. Safe from any thread.
ModuleTable module_table();

// Tests: puts `module_class` under `name` (replacing the built-in class), or with no value
// removes the replacement again.
void set_module_class_override(const std::string& name, std::optional<ModuleClass> module_class);

}  // namespace vantor
