// Reading settings by key path from a temporary copy of the data folder.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "support/temp_data.hpp"
#include "tools/config.hpp"

namespace vantor {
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

}  // namespace
}  // namespace vantor
