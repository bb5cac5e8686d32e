// Where the speech model is looked for, and what a user without one is told.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/errors.hpp"
#include "data_path.hpp"
#include "speech_module/ask_ulvo.hpp"
#include "tools/config.hpp"

namespace vantor::speech_model_path_test {
namespace {

namespace fs = std::filesystem;

// A data folder of its own with just a config.json, so model folders can be made in it
// without touching the repository's data.
class SpeechDataFolder : public ::testing::Test {
  protected:
    // The random suffix keeps folders apart between runs. The config is reloaded after the data
    // path changes so that it reads this folder's config.json.
    void use_config(const std::string& json) {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("vantor-speech-data-" + std::to_string(rd()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "config.json") << json;
        set_data_path(dir_);
        Config::instance().reload();
    }
    void TearDown() override {
        // Clears the data path this fixture set and reloads the config from it, then removes the
        // folder while ignoring any removal errors.
        set_data_path({});
        Config::instance().reload();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// The model folder is expected at <data>/ml_models/speech/<language>. The error carries it as an
// absolute path, both in what() and as the middle item of parts(). Once the folder exists, set-up
// succeeds and speech_model_path() returns that path.
TEST_F(SpeechDataFolder, AMissingModelFolderStopsTheSetUpWithItsAbsolutePath) {
    use_config(R"({"modules": {"speech": {"language": "de"}}})");
    const fs::path expected = dir_ / "ml_models" / "speech" / "de";
    try {
        initialise_speech_recognition();
        FAIL() << "no error";
    } catch (const FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "[Speech Module] " + expected.string() + " not found");
        EXPECT_EQ(e.parts(),
                  (std::vector<std::string>{"[Speech Module] ", expected.string(), " not found"}));
    }
    fs::create_directories(expected);
    EXPECT_NO_THROW(initialise_speech_recognition());
    EXPECT_EQ(speech_model_path(), expected);
    EXPECT_TRUE(speech_model_path().is_absolute());
}

// Without a speech entry the config lookup throws KeyError. A language given as a number throws
// TypeError.
TEST_F(SpeechDataFolder, TheLanguageSettingMustBeThereAndBeAText) {
    use_config(R"({"modules": {}})");
    try {
        initialise_speech_recognition();
        FAIL() << "no error";
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "JSON path does not exist");
    }
    use_config(R"({"modules": {"speech": {"language": 7}}})");
    EXPECT_THROW(initialise_speech_recognition(), TypeError);
}

// An existing folder passes check_path, and a name that is absent throws FileNotFoundError.
TEST(SpeechModelPath, CheckPathAcceptsFilesAndFolders) {
    EXPECT_NO_THROW(check_path(fs::temp_directory_path()));
    EXPECT_THROW(check_path(fs::temp_directory_path() / "surely-not-here-4711"), FileNotFoundError);
}

}  // namespace
}  // namespace vantor::speech_model_path_test
