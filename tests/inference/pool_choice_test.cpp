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
    later.pool_took(0.03);
    EXPECT_FALSE(later.pool_next());
}

TEST(PoolChoice, ASlowPoolPausesForLongerEachTime) {
    PoolChoice choice;
    run(choice, 1, 0.0, 0.01);
    // One slow run is a hiccup; two in a row pause the pool for 30 share runs. Tried once again
    // after each pause, still slow: 60, 120, ... share runs, at most 960.
    EXPECT_EQ(run(choice, 1, 0.4, 0.01), "p");
    EXPECT_EQ(run(choice, 1, 0.006, 0.01), "p") << "the slow run before is forgotten";
    EXPECT_EQ(run(choice, 2 + 30 + 1, 0.4, 0.01), "pp" + std::string(30, 's') + "p");
    for (int pause : {60, 120, 240, 480, 960, 960}) {
        SCOPED_TRACE(pause);
        EXPECT_EQ(run(choice, pause + 1, 0.4, 0.01), std::string(pause, 's') + "p");
    }
    // Fast again after the last pause: the pool stays, and slow again it pauses for the first
    // pause only.
    EXPECT_EQ(run(choice, 960, 0.006, 0.01), std::string(960, 's'));
    EXPECT_EQ(run(choice, 3, 0.006, 0.01), "ppp");
    EXPECT_EQ(run(choice, 2 + PoolChoice::kFirstPause + 1, 0.4, 0.01),
              "pp" + std::string(PoolChoice::kFirstPause, 's') + "p");
}

}  // namespace
}  // namespace vantor::inference::pool_choice_test
