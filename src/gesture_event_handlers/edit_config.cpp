/*
 * Toggles a setting: it reads the current value, judges it true or false by its content, and
 * writes the opposite back as the text "true" or "false" through the config editor.
 */
#include "gesture_event_handlers/edit_config.hpp"

#include "tools/config.hpp"

namespace vantor {

namespace {
bool counts_as_true(const nlohmann::ordered_json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return true;
}
}  // namespace

void EditConfigFile::switch_boolean(std::string_view path) {
    auto& config = Config::instance();
    const bool now = counts_as_true(config.get_data(path));
    config.get_editor().update(path, now ? "false" : "true");
}

}  // namespace vantor
