/*
 * Restricts a JSONEditor on mode_controller.json to adding and removing whole modes. remove checks
 * the shape of the path, then works inside with_write: it refuses to drop a mode that current_mode
 * or another mode's iteration_order entry still names, and otherwise erases the mode with its own
 * order entry. add checks that the name is non-empty text that survives _to_correct_type
 * unchanged, then hands the base add an empty array stored under that name.
 */
#include "tools/json_editors/mode_editor.hpp"

#include "core/errors.hpp"

namespace vantor {

ModeEditor::ModeEditor() : JSONEditor("mode_controller.json", false, "set") {}

void ModeEditor::remove(std::string_view path) {
    if (!path.starts_with("modes"))
        throw Error("Only modes can be removed from the mode_controller JSON");
    // For "modes/<name>" this gives two elements, and the second is the mode name.
    const auto keys = split_path(path);
    if (keys.size() == 1)
        throw Error("Cannot remove all modes at once: give the path modes/<mode name>");
    if (keys.size() > 2)
        throw Error(
            std::vector<std::string>{"Cannot remove element'", keys[1], "' as it is not a mode"});
    const std::string& name = keys[1];
    // The checks run inside with_write, so they see the same document the erase then changes.
    with_write([&](Json& doc) {
        const auto modes = doc.find("modes");
        if (modes == doc.end() || !modes->is_object())
            throw KeyError(std::string(json_editor_errors::kPathDoesNotExist));
        // Removing a mode that is not there changes nothing and raises no error.
        if (!modes->contains(name)) return;

        // Refused rather than leaving the start mode or the cycle pointing at nothing.
        const auto current = doc.find("current_mode");
        if (current != doc.end() && current->is_string() && current->get<std::string>() == name)
            throw Error(std::vector<std::string>{"Cannot remove mode ", name,
                                                 " as it is the current mode"});
        const auto order = doc.find("iteration_order");
        const bool has_order = order != doc.end() && order->is_object();
        if (has_order) {
            // A mode whose own entry names itself does not block removal, because that entry is
            // erased together with the mode.
            for (const auto& [from, to] : order->items()) {
                if (from != name && to.is_string() && to.get<std::string>() == name)
                    throw Error(std::vector<std::string>{"Cannot remove mode ", name,
                                                         " as the iteration order of mode ", from,
                                                         " names it"});
            }
        }
        modes->erase(name);
        // The mode's own entry in iteration_order goes too; erasing an absent key does nothing.
        if (has_order) order->erase(name);
    });
}

void ModeEditor::add(std::string_view path, const Json& value) {
    if (!path.starts_with("modes") || split_path(path).size() > 1)
        throw Error("Only modes can be added to the mode_controller JSON");
    if (!value.is_string())
        throw TypeError(
            std::vector<std::string>{"A mode name must be text, not ", type_name(value)});
    const std::string& name = value.get_ref<const std::string&>();
    // "current_mode" is stored through update, which converts text: the name must come back
    // from that conversion as the same text.
    bool stays_text = !name.empty();
    if (stays_text) {
        try {
            // If the conversion turns the text into something else, "12" becoming the number 12
            // for example, the comparison fails. A conversion that throws also makes the name
            // invalid.
            stays_text = _to_correct_type(value) == value;
        } catch (const Error&) {
            stays_text = false;
        }
    }
    if (!stays_text)
        throw ValueError(std::vector<std::string>{
            "Invalid mode name: ", name,
            " (a mode name must be text that is not empty, not a number, not true or false, "
            "and holds no '.', '[' or '{')"});
    // The new mode is stored under `path` with `name` as its key, holding an empty array of
    // events.
    JSONEditor::add(path, Json::array(), name);
}

}  // namespace vantor
