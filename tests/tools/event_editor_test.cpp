// Validation, addition and removal of events.json entries.
#include "tools/json_editors/event_editor.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "editor_files.hpp"

namespace vantor::event_editor_test {
namespace {

using Json = nlohmann::ordered_json;
using testing::EditorFiles;

// Before each test the fixture writes events.json with a single entry, click. Each EventEditor
// built with no arguments in these tests reads that file from the temporary data folder, as the
// later get_data calls on click show.
class EventEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        files.write("events.json", R"({
    "click": {
        "type": "ClickPressEvent",
        "args": {"frames": 3, "points": [[1, 2], [3, 4]]},
        "bodypart_names_to_type": {"Right": "dom_hand"},
        "triggers": {"click": ["DesktopMouse", "left_click"], "press": ["DesktopMouse", "press"]}
    }
})");
    }
    EditorFiles files;
};

// The cases show the order of the checks. A value that is not a map fails first. An unknown key is
// reported before missing ones: the kind case lacks several required keys, yet it names kind.
TEST_F(EventEditorTest, ValidationErrorsInTheirOrder) {
    struct Case {
        const char* event;  // literal text
        const char* message;
    } cases[] = {
        {"5", "Events must be of type dict"},
        {"['type']", "Events must be of type dict"},
        {"word", "Events must be of type dict"},
        {"{'type': 'T', 'args': {}, 'bodypart_names_to_type': {}, 'triggers': {}}",
         "Missing event attribute"},
        {"{'type': 'T', 'args': {}, 'bodypart_names_to_type': {}, 'triggers': {}, 'name': 'n', "
         "'extra': 1}",
         "Invalid event attribute: extra"},
        {"{'kind': 'T', 'args': {}}", "Invalid event attribute: kind"},
        {"{'type': 'T', 'args': {}, 'bodypart_names_to_type': {}, 'triggers': {}, 'name': 3}",
         "The event attribute name must be text, not integer"},
    };
    EventEditor editor;
    // This snapshot lets the last check show that no refused add changed the document.
    const Json before = editor.get_all_data();
    for (const auto& c : cases) {
        try {
            // The empty parent path adds at the top level. The entry is given as text in the
            // single-quoted, Python-like style that the editor converts before it validates.
            editor.add("", c.event);
            ADD_FAILURE() << c.event;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.event;
        }
    }
    // validate_event throws different error classes for the two failures: TypeError for a value
    // that is not a map, and KeyError for an unknown key. The loop above catches both only as
    // Error.
    EXPECT_THROW(EventEditor::validate_event(5), TypeError);
    EXPECT_THROW(EventEditor::validate_event(Json::object({{"x", 1}})), KeyError);
    EXPECT_EQ(editor.get_all_data(), before);
}

TEST_F(EventEditorTest, AddStoresTheEntryUnderItsNameFromAMapOrItsText) {
    const Json entry = Json::parse(R"({"type": "ScrollEvent", "args": {"speed": 2},
        "bodypart_names_to_type": {"Left": "off_hand"}, "triggers": {"scroll": ["Mouse", "scroll"]},
        "name": "click"})");
    EventEditor from_map;
    from_map.add("", entry);
    EventEditor from_text;
    // The tuple ('Mouse', 'scroll') inside the text becomes a JSON array, so this text and the
    // parsed entry store the same document.
    from_text.add("",
                  "{'type': 'ScrollEvent', 'args': {'speed': 2}, 'bodypart_names_to_type': "
                  "{'Left': 'off_hand'}, 'triggers': {'scroll': ('Mouse', 'scroll')}, "
                  "'name': 'click'}");
    EXPECT_EQ(from_map.get_all_data(), from_text.get_all_data());
    // The entry is stored under its name, click, and the name key is dropped. Because the fixture
    // already holds click, the add replaces that entry, which is why only one entry remains.
    Json stored = entry;
    stored.erase("name");
    EXPECT_EQ(from_map.get_data("click"), stored);
    EXPECT_EQ(from_map.get_all_data().size(), 1u);
    EXPECT_EQ(entry.at("name"), "click");  // the caller's value is untouched
    // A parent path that is not in the document is refused with KeyError.
    EXPECT_THROW(from_map.add("missing", entry), KeyError);
}

TEST_F(EventEditorTest, RemoveTakesAnEntryOrOneMember) {
    EventEditor editor;
    // A three-part path removes only the press trigger and keeps the click trigger.
    editor.remove("click/triggers/press");
    EXPECT_EQ(editor.get_data("click/triggers"),
              Json::parse(R"({"click": ["DesktopMouse", "left_click"]})"));
    editor.remove("click");
    EXPECT_TRUE(editor.get_all_data().empty());
    try {
        // The entry is already gone, so the second removal fails with the same message that the
        // base editor uses for unknown paths.
        editor.remove("click");
        ADD_FAILURE();
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "JSON path does not exist");
    }
}

TEST_F(EventEditorTest, UpdateMayReplaceWholeEntriesAndSaveWritesArrays) {
    EventEditor editor;
    // Replacing the whole args map is accepted here, although the base JSONEditor refuses to
    // update a path that leads to a map.
    editor.update("click/args", "{'frames': 5}");
    EXPECT_EQ(editor.get_data("click/args"), Json::parse(R"({"frames": 5})"));
    editor.save();
    EventEditor reloaded;
    EXPECT_EQ(reloaded.get_data("click/triggers/click"),
              Json::parse(R"(["DesktopMouse", "left_click"])"));
    // Arrays are saved one element per line. At depth four, root, click, triggers and click, the
    // indent is 4 × 4 = 16 spaces.
    EXPECT_NE(files.read("events.json").find("[\n                \"DesktopMouse\""),
              std::string::npos);
}

}  // namespace
}  // namespace vantor::event_editor_test
