#pragma once
// The editor of gestures.json: per module section, gestures as objects of primitive name to
// the state it must have.

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/primitive.hpp"
#include "tools/json_editors/json_editor.hpp"

namespace vantor {

// Module name to gesture name to requirements, in stored order.
using GestureSections =
    nlohmann::ordered_map<std::string, nlohmann::ordered_map<std::string, PrimitiveSet>>;

class GestureEditor : public JSONEditor {
  public:
    static constexpr std::array<std::string_view, 5> MODULES = {"head", "hand", "body", "eye",
                                                                "speech"};

    GestureEditor();

    // Every gesture as its set of primitives. A gesture without primitives is left out with a
    // printed warning (the document keeps it). TypeError naming the place for a section or
    // gesture that is not an object, or a state that is not a boolean.
    GestureSections get_all_data() const;
    // The gesture at "<module>/<gesture>". Error (not KeyError) "JSON path does not exist";
    // TypeError when the value is not a gesture.
    PrimitiveSet get_data(std::string_view path) const;
    // Validates `gesture` (an object with "name" and primitive states, or its literal text) and
    // stores it without "name" under its name in the section `path`. On failure the document is
    // unchanged.
    void add(std::string_view path, const Json& gesture);
    // Removes the gesture (or, one element deeper, the primitive) at `path` and prints what
    // was removed. A bare module name is refused.
    void remove(std::string_view path);
    // The gesture's name; the errors of `add` in their order.
    static std::string validate_gesture(const Json& gesture);
};

}  // namespace vantor
