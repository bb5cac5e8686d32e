/*
 * Writes the three data files the facade tests start from: gestures of one "hand" module, three
 * events bound to the scripted "Right" hand, and five modes, each with a successor, with "work" as
 * the current one. The mode names exercise saving: "idle" contains that word, "Idle_caps" differs
 * from it only in case, "007" reads like a number, and "empty" has no events.
 */
#pragma once
// A small set of modes over scripted hands: "work" points, clicks on a pinch and moves on with
// a fist; "idle" only listens for the fist.

#include <nlohmann/json.hpp>

#include "facade_support.hpp"

namespace vantor::testing {

// Every event made here maps the tracker "Right" to the "hand" type; each trigger is a name
// followed by its argument.
inline nlohmann::ordered_json hand_event(const char* type, nlohmann::ordered_json args,
                                         nlohmann::ordered_json triggers) {
    return {{"type", type},
            {"args", std::move(args)},
            {"bodypart_names_to_type", {{"Right", "hand"}}},
            {"triggers", std::move(triggers)}};
}

// Overwrites all three files, so a test can call it again to undo its own edits.
inline void write_mode_data(const TempDataDir& data) {
    write_data_file(data, "gestures.json",
                    {{"hand",
                      {{"pinch", {{"index_pinched", true}}},
                       {"facing_camera", {{"palm_facing_camera", true}}},
                       {"fist", {{"hand_closed", true}}}}}});
    write_data_file(data, "events.json",
                    {{"point", hand_event("HandActiveEvent", nlohmann::ordered_json::object(),
                                          {{"move", {"AOIMouse", "move_cursor"}}})},
                     {"click", hand_event("ClickPressEvent", {{"gesture_type", "pinch"}},
                                          {{"press", {"AOIMouse", "left_press"}},
                                           {"release", {"AOIMouse", "left_release"}}})},
                     {"switch", hand_event("ClickPressEvent", {{"gesture_type", "fist"}},
                                           {{"click", {"IterativeModeChange", "next"}}})}});
    // Each mode has an entry in iteration_order; the controller refuses the file otherwise.
    write_data_file(data, "mode_controller.json",
                    {{"modes",
                      {{"work", {"point", "click", "switch"}},
                       {"idle", {"switch"}},
                       {"Idle_caps", {"switch"}},
                       {"007", {"point"}},
                       {"empty", nlohmann::ordered_json::array()}}},
                     {"iteration_order",
                      {{"work", "idle"},
                       {"idle", "work"},
                       {"Idle_caps", "work"},
                       {"007", "work"},
                       {"empty", "work"}}},
                     {"current_mode", "work"}});
}

}  // namespace vantor::testing
