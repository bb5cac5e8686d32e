// The landmark dump tools' shared command line: a wrong one ends with status 2, the problem and
// the program's own usage line, before any model is loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "program/run_command.hpp"
#include "support/source_dir.hpp"

namespace vantor::landmarks_dump_test {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* program;
    const char* arguments;  // after the program's name; "PHOTO" is a readable image
    const char* problem;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.program << " " << c.arguments; }

class LandmarksDumpCommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(LandmarksDumpCommandLine, EndsWithStatusTwoNamingTheProblemAndTheUsage) {
    const Case& c = GetParam();
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "tools" / c.program;
    // Built with the tests unless the tree is configured with -DVANTOR_TOOLS=OFF.
    if (!fs::exists(program)) GTEST_SKIP() << program << " is not built (VANTOR_TOOLS=OFF)";
    std::string arguments = c.arguments;
    // A committed image of the checkout, so the footage is readable and only the option is wrong.
    const std::string photo = std::string(VANTOR_SOURCE_DIR) + "/docs/preview.png";
    if (const auto at = arguments.find("PHOTO"); at != std::string::npos) {
        arguments.replace(at, 5, "'" + photo + "'");
    }

    const auto [status, output] = program_testing::run_command(program.string() + " " + arguments);

    EXPECT_EQ(status, 2) << output;
    const std::string expected = std::string(c.program) + ": " + c.problem +
                                 "\nusage: " + c.program + " [--mode static|video] ";
    EXPECT_TRUE(output.starts_with(expected)) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LandmarksDumpCommandLine,
    ::testing::Values(
        Case{"hand_landmarks_dump", "", "no input given"},
        Case{"hand_landmarks_dump", "--model huge PHOTO", "unknown --model value \"huge\""},
        Case{"hand_landmarks_dump", "--mirror PHOTO", "unknown option --mirror"},
        Case{"hand_landmarks_dump", "PHOTO --order", "--order needs a value"},
        Case{"hand_landmarks_dump", "/nonexistent/a.png", "no such file /nonexistent/a.png"},
        Case{"pose_landmarks_dump", "--model lite --mode still PHOTO",
             "unknown --mode value \"still\""},
        Case{"pose_landmarks_dump", "--order beside PHOTO", "unknown option --order"},
        Case{"pose_landmarks_dump", "--mirror --csv /nonexistent/rows.csv PHOTO",
             "cannot write /nonexistent/rows.csv"}));

}  // namespace
}  // namespace vantor::landmarks_dump_test
