// Loading, key paths, text conversion and in-memory changes of the JSON editor base.
#include "tools/json_editors/json_editor.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.hpp"
#include "editor_files.hpp"

namespace vantor::json_editor_test {
namespace {

using Json = nlohmann::ordered_json;
using testing::EditorFiles;

// The helper runs f and returns the message of a Kind exception. Any other std::exception gives
// its message prefixed with "wrong kind: ", and a call that throws nothing gives "no error". Tests
// compare the text, so a wrong class shows up in the failure output.
template <typename Kind, typename F>
std::string message_of(F&& f) {
    try {
        f();
    } catch (const Kind& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong kind: ") + e.what();
    }
    return "no error";
}

TEST(JsonEditorLoading, RefusesMissingFilesWrongNamesAndBadContent) {
    EditorFiles files;
    files.write("notes.txt", "{}");
    files.write("broken.json", "{\"a\": ");
    files.write("list.json", "[1, 2]");
    files.write("nested.json", "{\"a\": [[1], [2]], \"b\": [{\"c\": 1}]}");
    files.write("empty.json", "");

    // A bare file name resolves inside the temporary data folder, as the expected path shows. A
    // name that does not end in .json counts as missing even when the file exists, as notes.txt
    // shows.
    EXPECT_EQ(message_of<FileNotFoundError>([] { JSONEditor("missing.json"); }),
              "Missing data file: " + files.file("missing.json").string());
    EXPECT_EQ(message_of<FileNotFoundError>([] { JSONEditor("notes.txt"); }),
              "Missing data file: " + files.file("notes.txt").string());
    // An empty file is malformed JSON just like truncated text, and both are refused with
    // ValueError.
    for (const char* bad : {"broken.json", "empty.json"}) {
        const auto msg = message_of<ValueError>([&] { JSONEditor e(bad); });
        EXPECT_TRUE(msg.starts_with("Malformed JSON in " + files.file(bad).string())) << msg;
    }
    EXPECT_NE(message_of<TypeError>([] { JSONEditor("list.json"); }).find("not a JSON object"),
              std::string::npos);
    // A set cannot hold lists or objects; a fixed sequence can.
    EXPECT_NE(message_of<TypeError>([] { JSONEditor("nested.json", false, "set"); }), "no error");
    EXPECT_NO_THROW(JSONEditor("nested.json", false, "tuple"));
    EXPECT_NE(message_of<TypeError>([] { JSONEditor("nested.json", false, "list"); }), "no error");
}

TEST(JsonEditorLoading, RepeatedKeyKeepsItsFirstPlaceAndLastValue) {
    EditorFiles files;
    files.write("doc.json", R"({"a": 1, "b": 2, "a": 3})");
    const Json doc = JSONEditor("doc.json").get_all_data();
    // A repeated key keeps the position where it first appears and the value it last has: a stays
    // before b but holds 3.
    EXPECT_EQ(doc.dump(), R"({"a":3,"b":2})");
}

TEST(JsonEditorLoading, SequenceKindsConvertEveryArray) {
    EditorFiles files;
    files.write("doc.json", R"({"m": {"x": ["a", "b", "a"], "y": [1, 1.0, true]}, "z": []})");
    const Json plain = JSONEditor("doc.json").get_data("m/x");
    EXPECT_EQ(plain, Json::parse(R"(["a", "b", "a"])"));
    const JSONEditor as_set("doc.json", false, "set");
    // The set kind drops repeats and keeps first occurrences. In [1, 1.0, true], 1.0 counts as
    // equal to 1, while true stays separate, giving [1, true].
    EXPECT_EQ(as_set.get_data("m/x"), Json::parse(R"(["a", "b"])"));
    EXPECT_EQ(as_set.get_data("m/y"), Json::parse("[1, true]"));
    EXPECT_EQ(as_set.get_data("z"), Json::array());
    EXPECT_EQ(JSONEditor("doc.json", false, "tuple").get_data("m/x"), plain);
}

// The path is split on '/', and every part, even an empty one, is a key. So "" reads the root's
// empty key, not the whole document, and "/" reads that key's empty key, giving 3.
TEST(JsonEditorPaths, ReadsByKeyPathAndRefusesMissingElements) {
    EditorFiles files;
    files.write("doc.json",
                R"({"a": {"b": 1, "": 2, "e": {}}, "": {"": 3}, "t": "text", "l": [1]})");
    const JSONEditor editor("doc.json");
    struct Case {
        const char* path;
        const char* value;  // JSON text, or null for "JSON path does not exist"
    } cases[] = {
        {"a/b", "1"},       {"a/", "2"},        {"", R"({"": 3})"}, {"/", "3"},
        {"a/e", "{}"},      {"t", R"("text")"}, {"a/e/x", nullptr}, {"nothing", nullptr},
        {"a/b/c", nullptr}, {"t/e", nullptr},   {"l/0", nullptr},   {"A/b", nullptr},
        {"a//b", nullptr},  {"a/b/", nullptr},
    };
    for (const auto& c : cases) {
        if (c.value) {
            EXPECT_EQ(editor.get_data(c.path), Json::parse(c.value)) << c.path;
        } else {
            EXPECT_EQ(message_of<KeyError>([&] { editor.get_data(c.path); }),
                      "JSON path does not exist")
                << c.path;
        }
    }
}

// Only lowercase true and false become bools, so Python-style True and None stay text. Leading
// zeros are dropped, so "007" becomes 7. Top-level tuple text and text such as nan, inf, 0x10, +5
// or " 5" stay text.
TEST(JsonEditorConversion, TextBecomesTypedValues) {
    struct Case {
        Json in;
        Json out;
    } cases[] = {
        {"true", true},
        {"false", false},
        {"True", "True"},
        {"None", "None"},
        {"5", 5},
        {"007", 7},
        {"-3", -3},
        {"-0.5", -0.5},
        {"0.5", 0.5},
        {"1e-3", 0.001},
        {"1E5", 100000.0},
        {"-9223372036854775808", INT64_MIN},
        {"[1, 2]", Json::parse("[1, 2]")},
        {"{'a': 1}", Json::parse(R"({"a": 1})")},
        {"(1, 2)", "(1, 2)"},
        {"hello", "hello"},
        {"", ""},
        {"-", "-"},
        {"nan", "nan"},
        {"inf", "inf"},
        {"0x10", "0x10"},
        {"+5", "+5"},
        {" 5", " 5"},
        {"\xd9\xa3", "\xd9\xa3"},
        // Values that are not text are stored as given.
        {true, true},
        {nullptr, nullptr},
        {5, 5},
        {1e-05, 1e-05},
        {Json::parse("[1, 2]"), Json::parse("[1, 2]")},
        {Json::parse(R"({"k": "true"})"), Json::parse(R"({"k": "true"})")},
    };
    for (const auto& c : cases) {
        const Json got = JSONEditor::_to_correct_type(c.in);
        EXPECT_EQ(got, c.out) << c.in.dump();
        // The type check is needed because the equality check alone treats an integer and a real
        // with the same value as equal. Here "1E5" must give the real 100000.0, not the integer
        // 100000.
        EXPECT_EQ(got.type(), c.out.type()) << c.in.dump();
    }
}

TEST(JsonEditorConversion, MalformedTextIsRefused) {
    // These cases show that text with a dot or an opening bracket that does not parse is refused
    // with ValueError rather than kept as text. So are integers too large for 64 bits, such as 20
    // nines, and reals that overflow, such as 1e999.
    for (const char* bad : {"1.2.3", "a.b", ".", " 1.5", "1.5 ", "[1,", "{'a' 1}", "[1] [2]",
                            "x [True, None]", "99999999999999999999", "1e999", "-1e999"})
        EXPECT_THROW(JSONEditor::_to_correct_type(bad), ValueError) << bad;
    // A list used as a map key, or a set-like brace form holding a list, fails with TypeError
    // instead of ValueError.
    EXPECT_THROW(JSONEditor::_to_correct_type("{[1]: 2}"), TypeError);
    EXPECT_THROW(JSONEditor::_to_correct_type("{[1], 2}"), TypeError);
}

// Before each test the fixture rewrites both files, so changes saved in one test never reach
// another.
class JsonEditorChanges : public ::testing::Test {
  protected:
    void SetUp() override {
        files.write("doc.json", kText);
        files.write("iteration.json", R"({"iteration_order": {"a": "b"}, "modes": {"a": []}})");
    }
    static constexpr const char* kText =
        R"({"a": {"b": 1, "c": "x", "d": {"e": 2}}, "n": 4, "s": "text"})";
    EditorFiles files;
};

TEST_F(JsonEditorChanges, UpdateReplacesExistingValuesInPlace) {
    JSONEditor editor("doc.json");
    editor.update("a/b", "0.5");
    editor.update("a/c", true);
    editor.update("n", "{'k': [1, 'two']}");
    // The text values are converted: "0.5" becomes a real, and the single-quoted map becomes a
    // JSON object.
    EXPECT_EQ(editor.get_all_data().dump(),
              R"({"a":{"b":0.5,"c":true,"d":{"e":2}},"n":{"k":[1,"two"]},"s":"text"})");
    // Once a map, the value can no longer be replaced by update.
    EXPECT_THROW(editor.update("n", 1), Warning);
    // Updates change only the in-memory document. The file keeps its text until save is called.
    EXPECT_EQ(files.read("doc.json"), kText);
}

TEST_F(JsonEditorChanges, UpdateRefusesToReplaceAnObjectOutsideTheExceptions) {
    JSONEditor editor("doc.json");
    const std::string expected =
        "Cannot update as path leads to a JSONobject, not an attribute. To change an entire JSON "
        "object, you need to do it manually: ";
    // The message is compared exactly, including its missing space and trailing colon and space.
    EXPECT_EQ(message_of<Warning>([&] { editor.update("a/d", "5"); }), expected);
    EXPECT_EQ(message_of<Warning>([&] { editor.update("a", "{}"); }), expected);
    EXPECT_EQ(editor.get_data("a/d"), Json::parse(R"({"e": 2})"));
    // The parent's add still replaces it.
    editor.add("a", 5, "d");
    EXPECT_EQ(editor.get_data("a/d"), 5);

    JSONEditor modes("iteration.json");
    // In iteration.json, iteration_order may be replaced as a whole map, while modes in the same
    // file is still refused.
    modes.update("iteration_order", "{'a': 'a'}");
    EXPECT_EQ(modes.get_data("iteration_order/a"), "a");
    EXPECT_THROW(modes.update("modes", "{}"), Warning);
}

TEST_F(JsonEditorChanges, FailedUpdateKeepsEarlierUnsavedChanges) {
    JSONEditor editor("doc.json");
    editor.update("a/b", 7);
    EXPECT_EQ(message_of<KeyError>([&] { editor.update("a/missing", 1); }),
              "JSON path does not exist");
    EXPECT_THROW(editor.update("a/b", "1.2.3"), ValueError);
    EXPECT_THROW(editor.update("a/b", "[1"), ValueError);
    // A failed update does not undo earlier unsaved ones, so a/b keeps the 7 that was set before
    // the failures.
    EXPECT_EQ(editor.get_data("a/b"), 7);
    EXPECT_EQ(files.read("doc.json"), kText);
}

TEST_F(JsonEditorChanges, UpdateNeverCreatesKeys) {
    JSONEditor editor("doc.json");
    // Neither "" nor "a/" exists in this document: the root has no empty key, and a has none
    // either. So these paths fail like any other new key.
    for (const char* path : {"new", "a/new", "a/d/e/f", "", "a/"})
        EXPECT_THROW(editor.update(path, 1), KeyError) << path;
    EXPECT_EQ(editor.get_all_data(), Json::parse(kText));
}

TEST_F(JsonEditorChanges, DynamicUpdateIsAlwaysRefused) {
    JSONEditor editor("doc.json");
    EXPECT_EQ(message_of<Warning>([&] { editor.dynamic_update("a/b", "2"); }),
              "The file you are trying to update does not support dynamic update, try using the "
              ".update() method");
    EXPECT_EQ(editor.get_data("a/b"), 1);
}

TEST_F(JsonEditorChanges, AddStoresUnconvertedValuesUnderAKey) {
    JSONEditor editor("doc.json");
    // add stores the value without text conversion, so "true" stays text. New keys go at the end
    // of their map, and an existing key keeps its place.
    editor.add("", "true", "k");
    editor.add("a", Json::parse("[1]"), "z");
    editor.add("a", "new", "b");  // replaces in place
    EXPECT_EQ(editor.get_all_data().dump(),
              R"({"a":{"b":"new","c":"x","d":{"e":2},"z":[1]},"n":4,"s":"text","k":"true"})");
    EXPECT_EQ(message_of<KeyError>([&] { editor.add("a/missing", 1, "k"); }),
              "JSON path does not exist");
    // A parent that is a number, not a map, is refused with TypeError and left unchanged.
    EXPECT_THROW(editor.add("n", 1, "k"), TypeError);
    EXPECT_EQ(editor.get_data("n"), 4);
}

TEST_F(JsonEditorChanges, ReloadReadsTheFileAgain) {
    JSONEditor editor("doc.json");
    editor.update("n", 5);
    files.write("doc.json", R"({"n": 6})");
    // reload discards the unsaved update of n to 5.
    editor.reload();
    EXPECT_EQ(editor.get_all_data(), Json::parse(R"({"n": 6})"));
    files.write("doc.json", "{");
    // When reload fails on malformed text, the previously loaded data stays in place.
    EXPECT_THROW(editor.reload(), ValueError);
    EXPECT_EQ(editor.get_data("n"), 6);
}

}  // namespace
}  // namespace vantor::json_editor_test
