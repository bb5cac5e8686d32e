// The vantor program itself, run as a user runs it: each case gives it a data folder of its own
// (the program finds the folder beside itself, or else in its working directory) and checks
// the exit status, that the error is said exactly once under the right headline, and that the
// failed start left the settings file as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "program/run_command.hpp"
#include "support/source_dir.hpp"

namespace vantor::vantor_program_test {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no \"" + from + "\" in the text");
    return text.replace(at, from.size(), to);
}

// The default data with config.json as a case makes it; the camera is one no machine has
// (a V4L2 index without a device), so a valid file still fails, at the camera.
struct Case {
    const char* name;
    // The new config.json text from the default one; no value: the file is removed.
    std::function<std::optional<std::string>(const std::string&)> config;
    const char* headline;  // the first line of the message, after "vantor: "
    const char* cause;     // a later line (empty: none checked)
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const std::string kNoCamera = "\"camera_nr\": 97";

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"truncated config.json",
         [](const std::string& text) {
             return replaced(text, "\"camera_nr\": 0", kNoCamera).substr(0, text.size() / 2);
         },
         "Malformed JSON in ", ""},
        {"missing config.json",
         [](const std::string&) -> std::optional<std::string> { return std::nullopt; },
         "Missing data file: ", ""},
        {"binary config.json",
         [](const std::string&) -> std::optional<std::string> {
             return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
         },
         "Malformed JSON in ", ""},
        {"camera number of the wrong kind",
         [](const std::string& text) {
             return replaced(text, "\"camera_nr\": 0", "\"camera_nr\": \"zero\"");
         },
         "Setting \"general/camera/camera_nr\" must be ", ""},
        {"no camera",
         [](const std::string& text) { return replaced(text, "\"camera_nr\": 0", kNoCamera); },
         "No camera could be opened (camera number 97)", "caused by: Could not read the frame"},
    };
    return all;
}

class VantorProgram : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        program_ = fs::read_symlink("/proc/self/exe").parent_path() / "vantor";
        ASSERT_TRUE(fs::exists(program_)) << program_ << " is not built";
        // Outside the checkout: the program looks for data/config.json in every folder above
        // itself, and the checkout's would be found.
        std::random_device random;
        root_ = fs::temp_directory_path() /
                ("vantor-program-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(root_ / "data");
        std::error_code error;
        fs::create_hard_link(program_, root_ / "vantor", error);
        if (error) fs::copy_file(program_, root_ / "vantor");
        const fs::path source = fs::path(VANTOR_SOURCE_DIR) / "data";
        for (const auto& entry : fs::directory_iterator(source)) {
            if (entry.is_regular_file()) {
                fs::copy_file(entry.path(), root_ / "data" / entry.path().filename());
            } else if (entry.is_directory()) {
                fs::create_directory_symlink(entry.path(),
                                             root_ / "data" / entry.path().filename());
            }
        }
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // Runs the program in its folder; the exit status and everything it printed.
    std::pair<int, std::string> run() const {
        return program_testing::run_command("cd '" + root_.string() +
                                            "' && env -u OPENCV_LOG_LEVEL ./vantor");
    }

    fs::path program_;
    fs::path root_;
};

TEST_P(VantorProgram, SaysTheErrorOnceUnderItsHeadlineAndExitsWithStatusOne) {
    const Case& c = GetParam();
    const fs::path config = root_ / "data" / "config.json";
    const auto made = c.config(*read_file(config));
    if (made) {
        write_file(config, *made);
    } else {
        fs::remove(config);
    }

    const auto [status, output] = run();

    EXPECT_EQ(status, 1) << output;
    const std::string headline = std::string("vantor: ") + c.headline;
    EXPECT_TRUE(output.starts_with(headline)) << "not first: " << headline << "\n" << output;
    EXPECT_EQ(occurrences(output, c.headline), 1u) << output;
    if (*c.cause != '\0') {
        EXPECT_EQ(occurrences(output, c.cause), 1u) << output;
    }
    // OpenCV's own log stays quiet about a camera that does not open.
    EXPECT_EQ(output.find("WARN"), std::string::npos) << output;
    EXPECT_EQ(read_file(config), made) << "the failed start changed config.json";
}

INSTANTIATE_TEST_SUITE_P(Cases, VantorProgram, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 const char ch = *p;
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             }
                             return name;
                         });

}  // namespace
}  // namespace vantor::vantor_program_test
