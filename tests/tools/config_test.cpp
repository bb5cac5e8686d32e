// The process-wide settings store and the selection queries of its editor.
#include "tools/config.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/errors.hpp"
#include "editor_files.hpp"

namespace vantor::config_test {
namespace {

using Json = nlohmann::ordered_json;
using testing::EditorFiles;

// The text "1280" comes back from get_data as the integer 1280, so an update given text that reads
// as a whole number stores a number, not a string.
TEST(ConfigStore, OneInstanceOneEditorAndInMemoryChangesAreSeen) {
    EditorFiles files;
    Config& config = Config::instance();
    EXPECT_EQ(&config, &Config::instance());
    EXPECT_EQ(&config.get_editor(), &Config::instance().get_editor());
    config.get_editor().update("general/camera/camera_w", "1280");
    EXPECT_EQ(config.get_data("general/camera/camera_w"), 1280);
    EXPECT_TRUE(config.get_data("general/camera/camera_w").is_number_integer());
    // Readers hold copies: a later change does not reach a value already handed out.
    const Json camera = config.get_data("general/camera");
    // This update passes an integer. camera was copied out before it and still holds 1280, so
    // get_data hands out a separate value rather than a view into the store.
    config.get_editor().update("general/camera/camera_w", 320);
    EXPECT_EQ(camera.at("camera_w"), 1280);
}

// Config and its editor follow the config.json that EditorFiles writes: reload swaps in the new
// document, and the editor's path points at that file.
TEST(ConfigStore, ReloadFollowsTheDataFolderAndKeepsTheOldDocumentOnFailure) {
    EditorFiles files;
    files.write("config.json", R"({"general": {"camera": {"camera_w": 1}}})");
    Config::instance().reload();
    EXPECT_EQ(Config::instance().get_data("general/camera/camera_w"), 1);
    EXPECT_EQ(Config::instance().get_editor().path(), files.file("config.json"));
    std::filesystem::remove(files.file("config.json"));
    // With the file gone, reload throws FileNotFoundError, and the read after it shows the
    // document loaded before the failed call is still in use.
    EXPECT_THROW(Config::instance().reload(), FileNotFoundError);
    EXPECT_EQ(Config::instance().get_data("general/camera/camera_w"), 1);
}

// Every test of this fixture starts from one document: body mode gym, three extremity triggers,
// and exercises under the modes gym, home and bad. The bad mode holds an exercise without states,
// which the error test uses.
class ConfigSelection : public ::testing::Test {
  protected:
    void SetUp() override {
        files.write("config.json", R"({
    "modules": {"body": {"mode": "gym"}},
    "body_gestures": {
        "extremity_triggers": {
            "left_hand_up": {"activated": true, "key": "a"},
            "right_hand_up": {"activated": false, "key": "b"},
            "left_foot": {"activated": true, "key": "c"}
        },
        "exercises": {
            "gym": {
                "squat": {"activated": true, "states": {
                    "down": {"activated": true, "n": 1},
                    "up": {"activated": false, "n": 2}}},
                "lunge": {"activated": false, "states": {"lunge_down": {"activated": true}}},
                "press": {"activated": true, "states": {
                    "up": {"activated": true, "n": 3},
                    "down": {"activated": true, "n": 4}}}
            },
            "home": {
                "jump": {"activated": true, "states": {"air": {"activated": true}}}
            },
            "bad": {
                "x": {"activated": true}
            }
        }
    }
})");
        // Config is one process-wide instance, so without this reload it would still hold the
        // document of whichever test ran before.
        Config::instance().reload();
    }
    ConfigEditor& editor() { return Config::instance().get_editor(); }
    EditorFiles files;
};

TEST_F(ConfigSelection, SelectsActivatedTriggersAndStatesOfTheCurrentMode) {
    using Names = std::vector<std::string>;
    // Only triggers whose activated flag is true are named, in document order; right_hand_up is
    // false and is left out.
    EXPECT_EQ(editor().get_activated_gesture_names("extremity_triggers"),
              (Names{"left_hand_up", "left_foot"}));
    EXPECT_EQ(editor().get_activated_gestures("extremity_triggers").dump(),
              R"({"left_hand_up":{"activated":true,"key":"a"},)"
              R"("left_foot":{"activated":true,"key":"c"}})");
    // Any kind other than extremity_triggers reads the exercises of the current mode. In gym,
    // squat gives down (its up is off), lunge is off so its activated lunge_down is skipped, and
    // press gives up and down: hence down, up, down.
    for (const char* kind : {"exercises", "anything else"}) {
        EXPECT_EQ(editor().get_activated_gesture_names(kind), (Names{"down", "up", "down"}));
        // A name selected twice keeps its first place and the entry selected last.
        EXPECT_EQ(editor().get_activated_gestures(kind).dump(),
                  R"({"down":{"activated":true,"n":4},"up":{"activated":true,"n":3}})");
    }
    // Switching the mode to home moves the selection to the states of home's exercises.
    editor().update("modules/body/mode", "home");
    EXPECT_EQ(editor().get_activated_gesture_names("exercises"), (Names{"air"}));
    // After this add, extremity_triggers is an empty object, and the selection returns no names
    // instead of throwing.
    editor().add("body_gestures", Json::object(), "extremity_triggers");
    EXPECT_TRUE(editor().get_activated_gesture_names("extremity_triggers").empty());
}

// A mode that names no group under exercises raises KeyError, and so does an exercise without
// states, whose message names its path. A mode that is not a string, or an activated value that is
// not taken as a flag, raises TypeError.
TEST_F(ConfigSelection, ReportsMissingOrMistypedMembers) {
    editor().update("modules/body/mode", "nowhere");
    EXPECT_THROW(editor().get_activated_gestures("exercises"), KeyError);
    editor().update("modules/body/mode", "bad");
    try {
        editor().get_activated_gesture_names("exercises");
        ADD_FAILURE();
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "Missing key states in body_gestures/exercises/bad/x");
    }
    editor().update("modules/body/mode", 3);
    EXPECT_THROW(editor().get_activated_gestures("exercises"), TypeError);
    // The value set from the text "1" is not accepted as an activated flag, so the trigger
    // selection fails with TypeError.
    editor().update("body_gestures/extremity_triggers/left_foot/activated", "1");
    EXPECT_THROW(editor().get_activated_gestures("extremity_triggers"), TypeError);
}

// One writer flips the mode 300 times between a and b while three readers and one saver run until
// it ends. Each mode has one exercise with one state, so every consistent read gives exactly sa or
// sb and a mode of a or b.
TEST(ConfigStoreThreaded, ReadersAndWritersShareTheEditorSafely) {
    EditorFiles files;
    files.write("config.json",
                R"({"modules": {"body": {"mode": "a"}}, "body_gestures": {"extremity_triggers": {},
                    "exercises": {"a": {"e": {"activated": true, "states": {"sa": {"activated": true}}}},
                                  "b": {"e": {"activated": true, "states": {"sb": {"activated": true}}}}}}})");
    Config::instance().reload();
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 300; ++i)
            Config::instance().get_editor().update("modules/body/mode", i % 2 ? "a" : "b");
        // stop is set only after the last update, so the readers and the saver keep running for
        // the whole time the writer is active.
        stop = true;
    });
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            while (!stop) {
                // The kind x is not extremity_triggers, so this reads the exercises of whichever
                // mode is current at that moment.
                const auto names = Config::instance().get_editor().get_activated_gesture_names("x");
                const auto mode = Config::instance().get_data("modules/body/mode");
                if (names.size() != 1 || (names[0] != "sa" && names[0] != "sb")) ++mismatches;
                if (mode != "a" && mode != "b") ++mismatches;
            }
        });
    }
    threads.emplace_back([&] {
        while (!stop) Config::instance().get_editor().save();
    });
    for (auto& t : threads) t.join();
    // Any read that saw a half-applied update would have counted a mismatch.
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace vantor::config_test
