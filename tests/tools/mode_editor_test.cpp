// Modes of mode_controller.json: sets of events, adding and removing modes.
#include "tools/json_editors/mode_editor.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "editor_files.hpp"

namespace vantor::mode_editor_test {
namespace {

using Json = nlohmann::ordered_json;
using testing::EditorFiles;

// Each test starts from a file in which mouse lists "click" twice, spare has no events, mouse and
// keyboard name each other in iteration_order, spare names mouse, and mouse is the current mode.
class ModeEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        files.write("mode_controller.json", R"({
    "modes": {"mouse": ["click", "scroll", "click"], "keyboard": ["type"], "spare": []},
    "iteration_order": {"mouse": "keyboard", "keyboard": "mouse", "spare": "mouse"},
    "current_mode": "mouse"
})");
    }
    // Returns the message of any Error that f throws, or "no error", so tests can pin the exact
    // wording.
    std::string message_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.what();
        }
        return "no error";
    }
    EditorFiles files;
};

// The file lists "click" twice but the loaded data holds it once, and the saved file also keeps
// only two events. An event that is a list or an object fails construction with TypeError.
TEST_F(ModeEditorTest, EventListsLoadAsSetsAndSaveOnce) {
    ModeEditor editor;
    EXPECT_EQ(editor.get_data("modes/mouse"), Json::parse(R"(["click", "scroll"])"));
    editor.save();
    EXPECT_EQ(Json::parse(files.read("mode_controller.json"))["modes"]["mouse"].size(), 2u);
    files.write("mode_controller.json", R"({"modes": {"a": [["x"]]}})");
    EXPECT_THROW(ModeEditor(), TypeError);
    files.write("mode_controller.json", R"({"modes": {"a": [{"x": 1}]}})");
    EXPECT_THROW(ModeEditor(), TypeError);
}

TEST_F(ModeEditorTest, AddCreatesAnEmptyModeAndRefusesNamesThatWouldNotStayText) {
    ModeEditor editor;
    editor.add("modes", "drawing");
    EXPECT_EQ(editor.get_data("modes/drawing"), Json::array());
    // Adding a mode that already exists replaces its events ("type") with an empty list.
    editor.add("modes", "keyboard");
    EXPECT_EQ(editor.get_data("modes/keyboard"), Json::array());
    EXPECT_EQ(message_of([&] { editor.add("modes/a", "b"); }),
              "Only modes can be added to the mode_controller JSON");
    EXPECT_EQ(message_of([&] { editor.add("general", "b"); }),
              "Only modes can be added to the mode_controller JSON");
    EXPECT_THROW(editor.add("modes", 5), TypeError);
    // These names are refused because they would be read back as numbers, booleans or bracketed
    // values, or because they hold '.' or '['. Names such as "True", "nan", "+1" or "Mode 1"
    // remain text and pass.
    for (const char* bad : {"", "12", "-3", "0.5", "1e3", "true", "false", "[x]", "{x}", ".x",
                            "a.b", "x[", "99999999999999999999"})
        EXPECT_THROW(editor.add("modes", bad), ValueError) << bad;
    for (const char* good : {"True", "idle_2", "-", "nan", "+1", "Mode 1"})
        EXPECT_NO_THROW(editor.add("modes", good)) << good;
    editor.save();
    // A fresh editor reading the saved file sees the added mode.
    EXPECT_EQ(ModeEditor().get_data("modes/drawing"), Json::array());
}

// Removing spare also drops spare's own iteration_order entry while the other entries keep their
// order. Removing a mode that is absent does nothing.
TEST_F(ModeEditorTest, RemoveTakesAModeWithItsOwnOrderEntry) {
    ModeEditor editor;
    editor.remove("modes/spare");
    EXPECT_FALSE(editor.get_data("modes").contains("spare"));
    EXPECT_EQ(editor.get_data("iteration_order").dump(),
              R"({"mouse":"keyboard","keyboard":"mouse"})");
    EXPECT_NO_THROW(editor.remove("modes/spare"));  // already gone: nothing happens
    EXPECT_NO_THROW(editor.remove("modes/never"));
}

// Each refusal leaves the data equal to the copy taken first. The refused cases are paths outside
// modes, deeper paths, modes itself, the current mode, and a mode that another mode's iteration
// order names.
TEST_F(ModeEditorTest, RemoveRefusals) {
    ModeEditor editor;
    const Json before = editor.get_all_data();
    EXPECT_EQ(message_of([&] { editor.remove("general/a"); }),
              "Only modes can be removed from the mode_controller JSON");
    EXPECT_EQ(message_of([&] { editor.remove("modes/a/b"); }),
              "Cannot remove element'a' as it is not a mode");
    // Only that some error is thrown is checked here; its wording is not pinned.
    EXPECT_NE(message_of([&] { editor.remove("modes"); }), "no error");
    EXPECT_EQ(message_of([&] { editor.remove("modes/mouse"); }),
              "Cannot remove mode mouse as it is the current mode");
    EXPECT_EQ(message_of([&] { editor.remove("modes/keyboard"); }),
              "Cannot remove mode keyboard as the iteration order of mode mouse names it");
    EXPECT_EQ(editor.get_all_data(), before);
}

}  // namespace
}  // namespace vantor::mode_editor_test
