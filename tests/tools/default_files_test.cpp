// Every data file the program ships loads through its editor.
#include <gtest/gtest.h>

#include "editor_files.hpp"
#include "tools/config.hpp"
#include "tools/json_editors/config_editor.hpp"
#include "tools/json_editors/event_editor.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/json_editors/in_air_keyboard_editor.hpp"
#include "tools/json_editors/mode_editor.hpp"

namespace vantor::default_files_test {
namespace {

// Runs against a temporary copy of the shipped data folder; each editor is built directly and must
// read its file without throwing.
TEST(DefaultDataFiles, EveryFileLoadsThroughItsEditor) {
    testing::TempDataDir data;
    const ConfigEditor config;
    EXPECT_NO_THROW(config.get_activated_gesture_names("extremity_triggers"));
    EXPECT_NO_THROW(config.get_activated_gesture_names("exercises"));
    EXPECT_NO_THROW(EventEditor());
    EXPECT_NO_THROW(GestureEditor().get_all_data());
    const ModeEditor modes;
    // The current mode must be a string that names an entry of modes.
    const auto current = modes.get_data("current_mode");
    ASSERT_TRUE(current.is_string());
    EXPECT_TRUE(modes.get_data("modes").contains(current.get<std::string>()));
    // iteration_order maps each mode to the next one, and both sides of every pair must name a
    // known mode.
    const auto order = modes.get_data("iteration_order");
    for (const auto& [from, to] : order.items()) {
        EXPECT_TRUE(modes.get_data("modes").contains(from)) << from;
        EXPECT_TRUE(modes.get_data("modes").contains(to.get<std::string>())) << to;
    }
    const InAirKeyboardEditor keyboard;
    // The keyboard file must hold each of these three top-level keys.
    for (const char* key : {"layouts", "holdable_special_keys", "keys"})
        EXPECT_NO_THROW(keyboard.get_data(key)) << key;
}

}  // namespace
}  // namespace vantor::default_files_test
