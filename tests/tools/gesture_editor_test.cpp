// Gestures as primitive sets, their validation, addition and removal.
#include "tools/json_editors/gesture_editor.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "editor_files.hpp"

namespace vantor::gesture_editor_test {
namespace {

using Json = nlohmann::ordered_json;
using testing::EditorFiles;

// The fixture holds two modules, hand and speech, and hand includes a gesture with no primitives.
class GestureEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        files.write("gestures.json", R"({
    "hand": {
        "pinch": {"index_pinched": true, "palm_facing_camera": false},
        "empty": {},
        "fist": {"fist": true}
    },
    "speech": {"hello": {"hello": true}}
})");
    }
    EditorFiles files;
};

TEST_F(GestureEditorTest, GesturesBecomePrimitiveSets) {
    GestureEditor editor;
    EXPECT_EQ(editor.get_data("hand/pinch"),
              (PrimitiveSet{{"index_pinched", true}, {"palm_facing_camera", false}}));
    ::testing::internal::CaptureStdout();
    const GestureSections all = editor.get_all_data();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("hand/empty"), std::string::npos) << printed;
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.begin()->first, "hand");
    // Module order and gesture order follow the file: hand comes before speech, and pinch comes
    // before fist.
    EXPECT_EQ(all.at("hand").size(), 2u);  // the empty gesture is left out
    EXPECT_EQ(all.at("hand").begin()->first, "pinch");
    EXPECT_EQ(all.at("speech").at("hello"), (PrimitiveSet{{"hello", true}}));
    // The document keeps the empty gesture, so a save loses nothing.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(editor.get_all_data(), all);
    ::testing::internal::GetCapturedStdout();
    editor.save();
    // Qualifying the call as JSONEditor::get_all_data returns the raw document, with the empty
    // gesture kept, instead of the primitive-set view.
    EXPECT_EQ(GestureEditor().JSONEditor::get_all_data(), Json::parse(files.read("gestures.json")));
    EXPECT_NE(files.read("gestures.json").find("\"empty\": {}"), std::string::npos);
}

TEST_F(GestureEditorTest, GetDataRefusesMissingPathsWithAGeneralError) {
    GestureEditor editor;
    // Each of these paths is missing at some step. The catch for KeyError comes before the catch
    // for Error, so a KeyError counts as a failure and only a plain Error passes.
    for (const char* path : {"hand/missing", "nothing/pinch", "hand/pinch/x/y"}) {
        try {
            editor.get_data(path);
            ADD_FAILURE() << path;
        } catch (const KeyError&) {
            ADD_FAILURE() << "a key error for " << path;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "JSON path does not exist");
        }
    }
    // A module path exists but is not a gesture, so it is refused with TypeError instead.
    EXPECT_THROW(editor.get_data("hand"), TypeError);
}

// The order of the checks shows in the cases. The text "[1, 2]" parses to a list and fails the map
// check. Primitive values are checked before the name is required, so {'a': None} reports the null
// value and not the missing name. A "true" given as JSON text is not accepted as a bool.
TEST_F(GestureEditorTest, ValidationErrorsInTheirOrder) {
    struct Case {
        Json gesture;
        const char* message;
    } cases[] = {
        {5, "Gestures must be of type dict"},
        {"word", "Gestures must be of type dict"},
        {"[1, 2]", "Gestures must be of type dict"},
        {"{'name': 'g', 'a': 1}", "Invalid gesture value for a, must be of type bool, not integer"},
        {Json::parse(R"({"name": "g", "a": "true"})"),
         "Invalid gesture value for a, must be of type bool, not text"},
        {"{'a': True}", "Missing gesture name param"},
        {"{'a': None}", "Invalid gesture value for a, must be of type bool, not null"},
        {"{'name': 'g'}", "Gesture must have at least 1 primitive"},
        {"{'name': 7, 'a': True}", "The gesture attribute name must be text, not integer"},
    };
    GestureEditor editor;
    const Json before = editor.JSONEditor::get_all_data();
    for (const auto& c : cases) {
        try {
            editor.add("hand", c.gesture);
            ADD_FAILURE() << c.gesture.dump();
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.gesture.dump();
        }
    }
    // A non-map value passed directly is also refused with TypeError, the class the base editor
    // uses for wrong types.
    EXPECT_THROW(editor.add("hand", 5), TypeError);
    EXPECT_EQ(editor.JSONEditor::get_all_data(), before);
}

TEST_F(GestureEditorTest, AddStoresWithoutTheName) {
    GestureEditor editor;
    // The text form and the parsed form both store the gesture without its name key. Re-adding
    // pinch replaces its primitives with thumb_up.
    editor.add("hand", "{'name': 'pinch', 'thumb_up': True}");
    editor.add("speech", Json::parse(R"({"name": "bye", "bye": true})"));
    EXPECT_EQ(editor.get_data("hand/pinch"), (PrimitiveSet{{"thumb_up", true}}));
    // The new gesture bye is placed after the existing hello.
    EXPECT_EQ(editor.JSONEditor::get_data("speech").dump(),
              R"({"hello":{"hello":true},"bye":{"bye":true}})");
    // Gestures can only be added to a module that already exists.
    EXPECT_THROW(editor.add("head", "{'name': 'nod', 'nod': True}"), KeyError);
}

TEST_F(GestureEditorTest, RemovePrintsWhatWasRemoved) {
    GestureEditor editor;
    ::testing::internal::CaptureStdout();
    // Each removal prints the removed value in Python style, with True and False capitalised and
    // single quotes. Removing the only primitive of fist leaves an empty map behind.
    editor.remove("hand/pinch");
    editor.remove("hand/fist/fist");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "{'index_pinched': True, 'palm_facing_camera': False}\nTrue\n");
    EXPECT_EQ(editor.JSONEditor::get_data("hand").dump(), R"({"empty":{},"fist":{}})");

    ::testing::internal::CaptureStdout();
    try {
        // Removing a whole module is refused with a plain Error.
        editor.remove("hand");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "You almost deleted an entire modules worth of gestures, try fixing your "
                     "path.");
    }
    // hand/ names an empty key under hand. That key, like pinch, which was removed above, is
    // missing, so both are refused with KeyError. Failed removals print nothing.
    EXPECT_THROW(editor.remove("hand/"), KeyError);
    EXPECT_THROW(editor.remove("hand/pinch"), KeyError);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace vantor::gesture_editor_test
