// The saved text format and the atomic, link-following save.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <thread>

#include "core/errors.hpp"
#include "editor_files.hpp"
#include "tools/json_editors/json_editor.hpp"
#include "tools/json_editors/json_text.hpp"

namespace vantor::json_save_test {
namespace {

using Json = nlohmann::ordered_json;
using testing::EditorFiles;
namespace fs = std::filesystem;

TEST(JsonSave, WritesTheDataFileFormat) {
    Json doc = Json::object();
    doc["ints"] = Json::parse("[0, -3, 18446744073709551615]");
    doc["reals"] = Json::array({1.0, 0.5, 1e-05, 0.0001, 1e16, 1.5e16, 0.1, -0.0, 123.456});
    doc["flags"] = Json::array({true, false, nullptr});
    doc["empty"] = Json::object({{"map", Json::object()}, {"list", Json::array()}});
    doc["text"] = "caf\xc3\xa9 \xf0\x9f\x98\x80 \"q\" \\ \n\t\x01\x7f/";
    doc["z\xc3\xa9"] = "last";
    const std::string expected = R"({
    "ints": [
        0,
        -3,
        18446744073709551615
    ],
    "reals": [
        1.0,
        0.5,
        1e-05,
        0.0001,
        1e+16,
        1.5e+16,
        0.1,
        -0.0,
        123.456
    ],
    "flags": [
        true,
        false,
        null
    ],
    "empty": {
        "map": {},
        "list": []
    },
    "text": "caf\u00e9 \ud83d\ude00 \"q\" \\ \n\t\u0001\u007f/",
    "z\u00e9": "last"
})";
    EXPECT_EQ(to_saved_json(doc), expected);
    EXPECT_EQ(to_saved_json(Json::object()), "{}");
}

TEST(JsonSave, RefusesValuesJsonCannotHold) {
    // NaN, infinity, and byte sequences that are not valid UTF-8, whether in values or in keys,
    // are all refused with TypeError.
    for (const Json& bad :
         {Json(std::nan("")), Json(std::numeric_limits<double>::infinity()), Json("\xff"),
          Json("\xc3"), Json("\xed\xa0\x80"), Json::object({{"\xc0\xaf", 1}})})
        EXPECT_THROW(to_saved_json(bad), TypeError);
    Json deep = 1;
    // The loop wraps the scalar kMaxJsonDepth + 2 times, which takes the nesting past the limit.
    for (int i = 0; i < kMaxJsonDepth + 2; ++i) deep = Json::array({deep});
    EXPECT_THROW(to_saved_json(deep), TypeError);
}

TEST(JsonSave, SavedDocumentLoadsBackEqual) {
    EditorFiles files;
    files.write("doc.json", R"({"a": {"x": [1, 2.5, "t", [true, null]], "y": {}}, "b": 1e-7})");
    JSONEditor editor("doc.json");
    // The doubled backslash puts a literal \xe9 escape into the Python-style text for the
    // converter to handle.
    editor.update("a/x", "[3, 'caf\\xe9']");
    editor.add("", 0.1 + 0.2, "c");
    editor.save();
    const std::string text = files.read("doc.json");
    EXPECT_FALSE(text.ends_with("\n"));
    // The saved text contains only printable ASCII plus tab, newline and carriage return.
    EXPECT_EQ(text.find_first_not_of("\t\n\r !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRS"
                                     "TUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"),
              std::string::npos);
    EXPECT_EQ(JSONEditor("doc.json").get_all_data(), editor.get_all_data());
    // 0.1 + 0.2 reads back as exactly the same double, so reals are written with enough digits to
    // round-trip.
    EXPECT_EQ(JSONEditor("doc.json").get_data("c").get<double>(), 0.1 + 0.2);
    // No dot-prefixed temporary file is left in the folder after the save.
    EXPECT_EQ(files.stray_files(), 0u);
}

TEST(JsonSave, FailedSerialisationLeavesTheFileAlone) {
    EditorFiles files;
    files.write("doc.json", R"({"a": 1})");
    JSONEditor editor("doc.json");
    editor.update("a", std::nan(""));
    // Saving a NaN fails before the file is touched, and no temporary file is left behind.
    EXPECT_THROW(editor.save(), TypeError);
    EXPECT_EQ(files.read("doc.json"), R"({"a": 1})");
    EXPECT_EQ(files.stray_files(), 0u);
}

TEST(JsonSave, KeepsPermissionsAndWritesThroughLinks) {
    EditorFiles files;
    const fs::path real = files.dir() / "real";
    fs::create_directory(real);
    std::ofstream(real / "target.json") << R"({"a": 1})";
    fs::permissions(real / "target.json",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/target.json", files.file("linked.json"));

    JSONEditor editor("linked.json");
    editor.update("a", 2);
    editor.save();
    // The save writes through the symbolic link and leaves the link itself in place. The target
    // keeps its owner read-write and group read permissions.
    EXPECT_TRUE(fs::is_symlink(files.file("linked.json")));
    EXPECT_EQ(files.read("real/target.json"), "{\n    \"a\": 2\n}");
    EXPECT_EQ(fs::status(real / "target.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // After the save, the real folder holds only the target, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(real), fs::directory_iterator()), 1);
}

// A write that fails half-way (the file-size limit stops it) leaves the old file whole.
TEST(JsonSave, FailedWriteLeavesTheOldFileWhole) {
    EditorFiles files;
    const std::string old_text = R"({"a": "short"})";
    files.write("doc.json", old_text);
    JSONEditor editor("doc.json");
    editor.update("a", std::string(100000, 'x'));

    // The file-size limit is lowered to 4096 bytes, below the 100000-character payload. SIGXFSZ is
    // ignored, so the oversized write fails with an error instead of ending the process.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        editor.save();
    } catch (const RuntimeError& e) {
        message = e.what();
    }
    // The limit and the signal handler are restored before the checks below, so those checks and
    // the later cleanup run without the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(message.starts_with("Cannot save " + files.file("doc.json").string())) << message;
    EXPECT_EQ(files.read("doc.json"), old_text);
    EXPECT_EQ(files.stray_files(), 0u);
}

TEST(JsonSave, ReadOnlyFolderLeavesTheOldFileWhole) {
    EditorFiles files;
    const fs::path locked = files.dir() / "locked";
    fs::create_directory(locked);
    std::ofstream(locked / "doc.json") << R"({"a": 1})";
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Some accounts can write to the folder despite its mode. In that case the mode is restored
    // before skipping, so the folder can still be removed afterwards.
    const bool writable = ::access(locked.c_str(), W_OK) == 0;
    if (writable) {
        fs::permissions(locked, fs::perms::owner_all);
        GTEST_SKIP() << "running with rights that ignore folder permissions (root)";
    }
    JSONEditor editor("locked/doc.json");
    editor.update("a", 2);
    EXPECT_THROW(editor.save(), RuntimeError);
    // Write permission is given back so the folder can be cleaned up. Reading the file does not
    // need it.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(files.read("locked/doc.json"), R"({"a": 1})");
}

// Four threads, each with its own editor, save the same file 20 times. Each payload length is tied
// to its writer, 5000 × t characters. A final document whose payload length matches its writer
// shows that no two saves mixed their text.
TEST(JsonSaveThreaded, ConcurrentSavesOfOneFileLeaveOneWholeDocument) {
    EditorFiles files;
    files.write("doc.json", R"({"writer": 0, "payload": ""})");
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t) {
        threads.emplace_back([t] {
            try {
                JSONEditor editor("doc.json");
                for (int i = 0; i < 20; ++i) {
                    editor.update("writer", t);
                    editor.update("payload", std::string(static_cast<std::size_t>(t) * 5000, 'p'));
                    editor.save();
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        });
    }
    for (auto& th : threads) th.join();
    const Json doc = JSONEditor("doc.json").get_all_data();
    const int writer = doc.at("writer").get<int>();
    EXPECT_EQ(doc.at("payload").get<std::string>().size(), static_cast<std::size_t>(writer) * 5000);
    EXPECT_EQ(files.stray_files(), 0u);
}

}  // namespace
}  // namespace vantor::json_save_test
