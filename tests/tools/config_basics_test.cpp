// Reading settings by key path from a temporary copy of the data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/errors.hpp"
#include "data_path.hpp"
#include "support/source_dir.hpp"
#include "support/temp_data.hpp"
#include "tools/config.hpp"

namespace vantor::config_basics_test {
namespace {

TEST(ConfigBasics, ReadsByKeyPathAndRejectsMissingPaths) {
    testing::TempDataDir data;
    EXPECT_TRUE(Config::instance().get_data("general/camera/camera_w").is_number_integer());
    for (const char* bad : {"general/nothing", "general/camera/camera_w/deeper", "", "nothing"}) {
        try {
            Config::instance().get_data(bad);
            ADD_FAILURE() << bad;
        } catch (const KeyError& e) {
            EXPECT_STREQ(e.what(), "JSON path does not exist");
        }
    }
}

// The program finds its data folder by walking up from its own file, not through the folder it
// was built from: a test program in a build tree of the checkout finds the checkout's data.
TEST(DataPath, FoundAboveTheExecutable) {
    namespace fs = std::filesystem;
    const auto found = find_beside_executable("data/config.json");
    const fs::path checkout = fs::path(VANTOR_SOURCE_DIR);
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    const auto [end, _] = std::mismatch(checkout.begin(), checkout.end(), exe.begin(), exe.end());
    if (end != checkout.end()) GTEST_SKIP() << "the build tree is outside the checkout";
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(fs::equivalent(*found, checkout / "data" / "config.json"));
    EXPECT_TRUE(fs::equivalent(data_path(), checkout / "data"));
    EXPECT_FALSE(find_beside_executable("no/such/file.json").has_value());
}

}  // namespace
}  // namespace vantor::config_basics_test
