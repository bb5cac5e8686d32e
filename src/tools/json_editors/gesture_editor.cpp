/*
 * Reads gestures.json as module sections of gestures, each an object of primitive names to
 * booleans, and turns them into PrimitiveSets. get_all_data walks every section under the
 * exclusive lock, while get_data looks up one gesture under the shared lock. add validates and
 * stores a named gesture through add_named_entry, and remove deletes one member after refusing a
 * bare module name.
 */
#include "tools/json_editors/gesture_editor.hpp"

#include <algorithm>
#include <iostream>

#include "core/errors.hpp"
#include "tools/json_editors/literal.hpp"

namespace vantor {

namespace {

using Json = JSONEditor::Json;

PrimitiveSet to_primitives(const Json& gesture, const std::string& where) {
    if (!gesture.is_object())
        throw TypeError(
            std::vector<std::string>{"Not a gesture (an object of primitive states): ", where});
    PrimitiveSet out;
    for (const auto& [name, state] : gesture.items()) {
        if (!state.is_boolean())
            throw TypeError(std::vector<std::string>{"The state of ", where, "/", name,
                                                     " must be true or false"});
        // Each member becomes one Primitive of name and required state, e.g. {"fist": true} gives
        // a single Primitive fist, true.
        out.insert(Primitive{name, state.get<bool>()});
    }
    return out;
}

}  // namespace

GestureEditor::GestureEditor() : JSONEditor("gestures.json") {}

GestureSections GestureEditor::get_all_data() const {
    const std::string file = path().string();
    return with_exclusive([&](const Json& doc) {
        GestureSections out;
        for (const auto& [module, section] : doc.items()) {
            if (!section.is_object())
                throw TypeError(std::vector<std::string>{"The section ", module, " of ", file,
                                                         " must be a JSON object"});
            auto& gestures = out[module];
            for (const auto& [name, gesture] : section.items()) {
                // Only an empty object is skipped; any other non-object, even an empty array,
                // reaches to_primitives and raises TypeError.
                if (gesture.is_object() && gesture.empty()) {
                    std::cout << "Warning: gesture " << module << "/" << name << " in " << file
                              << " has no primitives and is left out" << std::endl;
                    continue;
                }
                gestures[name] = to_primitives(gesture, module + "/" + name);
            }
        }
        return out;
    });
}

PrimitiveSet GestureEditor::get_data(std::string_view path) const {
    const auto keys = split_path(path);
    return with_shared([&](const Json& doc) {
        const Json* holder = nullptr;
        try {
            holder = &_traverse_json(doc, keys);
        } catch (const KeyError&) {
            // Rethrown as a plain Error, so a caller catching KeyError does not catch a missing
            // gesture here.
            throw Error(std::string(json_editor_errors::kPathDoesNotExist));
        }
        return to_primitives(holder->at(keys.back()), std::string(path));
    });
}

std::string GestureEditor::validate_gesture(const Json& gesture) {
    if (!gesture.is_object()) throw TypeError("Gestures must be of type dict");
    for (const auto& [key, value] : gesture.items()) {
        if (key != "name" && !value.is_boolean())
            throw Error(std::vector<std::string>{"Invalid gesture value for ", key,
                                                 ", must be of type bool, not ", type_name(value)});
    }
    const auto name = gesture.find("name");
    if (name == gesture.end()) throw Error("Missing gesture name param");
    // Size 1 means name is the only member, so no primitives; this runs after the name check, so
    // an empty object reports the missing name first.
    if (gesture.size() == 1) throw Error("Gesture must have at least 1 primitive");
    if (!name->is_string())
        throw TypeError(std::vector<std::string>{"The gesture attribute name must be text, not ",
                                                 type_name(*name)});
    return name->get<std::string>();
}

void GestureEditor::add(std::string_view path, const Json& gesture) {
    add_named_entry(path, gesture, &validate_gesture);
}

void GestureEditor::remove(std::string_view path) {
    // The match is exact, so a path such as "head/" passes this check and fails later at the empty
    // key.
    if (std::find(MODULES.begin(), MODULES.end(), path) != MODULES.end())
        throw Error(
            "You almost deleted an entire modules worth of gestures, try fixing your path.");
    const auto keys = split_path(path);
    with_write([&](Json& doc) {
        Json& holder = _traverse_json(doc, keys);
        // The value is turned into literal text before erase destroys it.
        const std::string removed = to_literal(holder.at(keys.back()));
        holder.erase(keys.back());
        std::cout << removed << std::endl;
    });
}

}  // namespace vantor
