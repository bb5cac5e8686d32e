// The real recogniser library: loading it, and the errors a user without a model sees.
#include "speech_module/vosk_recogniser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/errors.hpp"
#include "speech_module/vosk_library.hpp"

namespace vantor::vosk_recogniser_test {
namespace {

namespace fs = std::filesystem;

// A randomly named folder under the system temporary directory, removed with all its contents on
// destruction. The error_code overload means a failed removal does not throw from the destructor.
class TempFolder {
  public:
    TempFolder() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("vantor-speech-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// True when some candidate with a folder part exists on disk; bare file names are never looked up.
bool library_available() {
    for (const auto& c : vosk_library_candidates()) {
        std::error_code ec;
        if (c.has_parent_path() && fs::exists(c, ec)) return true;
    }
    return false;
}

TEST(VoskLibrary, LoadsFromThePackageCache) {
    if (!library_available()) GTEST_SKIP() << "libvosk.so not fetched: run scripts/setup.sh";
    const VoskLibrary& lib = vosk_library();
    EXPECT_NE(lib.model_new, nullptr);
    EXPECT_NE(lib.recognizer_reset, nullptr);
    // A second call hands back the same object, so the library is loaded once.
    EXPECT_EQ(&lib, &vosk_library());  // loaded once
}

// Three unusable folders: absent, empty, and one whose model and config files hold text that is no
// model. Each must make create throw RuntimeError with the message naming that folder.
TEST(VoskRecogniser, AMissingOrBrokenModelFolderIsAClearError) {
    if (!library_available()) GTEST_SKIP() << "libvosk.so not fetched: run scripts/setup.sh";
    TempFolder tmp;
    const fs::path missing = tmp.path() / "missing";
    const fs::path empty = tmp.path() / "empty";
    const fs::path broken = tmp.path() / "broken";
    fs::create_directories(empty);
    fs::create_directories(broken / "am");
    fs::create_directories(broken / "conf");
    std::ofstream(broken / "am" / "final.mdl") << "not a model";
    std::ofstream(broken / "conf" / "model.conf") << "--sample-frequency=16000\n";
    for (const auto& folder : {missing, empty, broken}) {
        try {
            VoskRecogniser::create(folder, 16000);
            // Reached only if create returned instead of throwing, which marks the case as failed.
            ADD_FAILURE() << folder;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "[Speech Module] " + folder.string() + " holds no usable speech model");
        }
    }
}

}  // namespace
}  // namespace vantor::vosk_recogniser_test
