/*
 * Reads the mode names from mode_controller.json and builds the two mode-change triggers as
 * closures around a ModeChangeFn. make_mode_change_trigger checks its mode against a name list
 * such as the one defined_mode_names returns, so an unknown mode fails when the trigger is built.
 * The returned lambdas only check their arguments and forward to the callback.
 */
#include "gesture_event_handlers/mode_change.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "data_path.hpp"

namespace vantor {

std::vector<std::string> defined_mode_names() {
    const auto file = data_path() / "mode_controller.json";
    std::ifstream in(file);
    // An unreadable file is a FileNotFoundError, a parse failure a ValueError carrying the
    // parser's message, and a document without an object "modes" a KeyError.
    if (!in)
        throw FileNotFoundError(std::vector<std::string>{"Missing data file: ", file.string()});
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw ValueError(
            std::vector<std::string>{"Malformed JSON in ", file.string(), ": ", e.what()});
    }
    if (!doc.is_object() || !doc.contains("modes") || !doc["modes"].is_object()) {
        throw KeyError(std::vector<std::string>{"No \"modes\" map in ", file.string()});
    }
    std::vector<std::string> names;
    // ordered_json keeps insertion order, so the names come out in file order; each mode's value
    // is not read here.
    for (const auto& [name, events] : doc["modes"].items()) names.push_back(name);
    return names;
}

TriggerFn make_mode_change_trigger(ModeChangeFn mode_change_method, const std::string& mode,
                                   const std::vector<std::string>& defined_modes) {
    // A linear search with an exact, case-sensitive match against the given list.
    if (std::find(defined_modes.begin(), defined_modes.end(), mode) == defined_modes.end()) {
        throw RuntimeError(std::vector<std::string>{
            "ModeChange names a mode that mode_controller.json does not define: ", mode});
    }
    // The callback is moved and the mode copied into the closure, so the trigger does not depend
    // on the caller's arguments living on.
    return [method = std::move(mode_change_method), mode](const ValueList& args) {
        if (!args.empty()) {
            throw TypeError(std::vector<std::string>{
                "ModeChange.", mode, " takes no arguments, got ", std::to_string(args.size())});
        }
        method(mode);
    };
}

TriggerFn make_iterative_mode_change_trigger(ModeChangeFn mode_change_method) {
    return [method = std::move(mode_change_method)](const ValueList& args) {
        // No argument and a single none both become nullopt. For example, the arguments ("a", "b")
        // fall through to the TypeError "got 2 arguments".
        if (args.empty() || (args.size() == 1 && args[0].is_none())) {
            method(std::nullopt);
        } else if (args.size() == 1 && args[0].is_string()) {
            method(args[0].as_string());
        } else {
            throw TypeError(std::vector<std::string>{
                "IterativeModeChange takes no argument or one mode name, got ",
                std::to_string(args.size()), " arguments"});
        }
    };
}

}  // namespace vantor
