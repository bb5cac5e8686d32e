// The choice between a pool of all of a module's threads and one stream's share, from the times
// their runs took: the share first, then the pool while it keeps up, and pauses that grow while
// it does not.
#include "inference/pool_choice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::inference::pool_choice_test {
namespace {

// Makes `runs` runs, each taking `pool` or `share` seconds as the choice sends it; returns the
// runs that went to the pool, in order ('p' pool, 's' share).
std::string run(PoolChoice& choice, int runs, double pool, double share) {
    std::string order;
    for (int i = 0; i < runs; ++i) {
        if (choice.pool_next()) {
            order += 'p';
            choice.pool_took(pool);
        } else {
            order += 's';
            choice.share_took(share);
        }
    }
    return order;
}

TEST(PoolChoice, TheShareFirstThenThePoolWhileItKeepsUp) {
    PoolChoice choice;
    EXPECT_FALSE(choice.pool_next()) << "nothing known of the share yet";
    EXPECT_EQ(run(choice, 4, 0.006, 0.009), "sppp");
    // Twice the share's fastest is still the pool's.
    EXPECT_EQ(run(choice, 3, 0.018, 0.009), "ppp");
    // A slower share run later does not make the pool look better.
    PoolChoice later;
    later.share_took(0.009);
    later.share_took(0.05);
    later.pool_took(0.03);
    EXPECT_FALSE(later.pool_next());
}

TEST(PoolChoice, ASlowPoolPausesForLongerEachTime) {
    PoolChoice choice;
    run(choice, 1, 0.0, 0.01);
    // Slow: the pool is tried after 30, 60, 120, ... share runs, at most 960.
    const std::vector<int> pauses = {30, 60, 120, 240, 480, 960, 960};
    for (int pause : pauses) {
        SCOPED_TRACE(pause);
        EXPECT_EQ(run(choice, 1, 0.4, 0.01), "p");
        EXPECT_EQ(run(choice, pause, 0.4, 0.01), std::string(pause, 's'));
    }
    // Fast again: the pool stays, and the next slow run pauses for the first pause only.
    EXPECT_EQ(run(choice, 3, 0.006, 0.01), "ppp");
    EXPECT_EQ(run(choice, 1 + PoolChoice::kFirstPause + 1, 0.4, 0.01),
              "p" + std::string(PoolChoice::kFirstPause, 's') + "p");
}

}  // namespace
}  // namespace vantor::inference::pool_choice_test
