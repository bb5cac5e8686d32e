/*
 * Builds a fresh table on each call: the five built-in classes in a fixed order, then any
 * overrides laid over them under the overrides' mutex.
 */
#include "module_table.hpp"

#include <mutex>

#include "body_module/body_module.hpp"
#include "eye_module/eye_module.hpp"
#include "hand_module/hand_module.hpp"
#include "head_module/head_module.hpp"
#include "speech_module/speech_module.hpp"

namespace vantor {

namespace {

struct Overrides {
    std::mutex mutex;
    nlohmann::ordered_map<std::string, ModuleClass> classes;  // guarded by mutex
};

Overrides& overrides() {
    // A function-local static, initialised once on the first call in a thread-safe way.
    static Overrides o;
    return o;
}

}  // namespace

ModuleTable module_table() {
    ModuleTable table;
    table["hand"] = module_class_of<HandModule>();
    table["speech"] = module_class_of<SpeechModule>();
    table["body"] = module_class_of<BodyModule>();
    table["head"] = module_class_of<HeadModule>();
    table["eye"] = module_class_of<EyeModule>();
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    // An override of a built-in name keeps that name's place; a new name is appended at the end.
    for (const auto& [name, module_class] : o.classes) table[name] = module_class;
    return table;
}

void set_module_class_override(const std::string& name, std::optional<ModuleClass> module_class) {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    if (module_class) {
        o.classes[name] = std::move(*module_class);
    } else {
        // Erasing a name that has no override does nothing.
        o.classes.erase(name);
    }
}

}  // namespace vantor
