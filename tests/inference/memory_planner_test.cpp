// The arena planner: tensors alive at the same step never share a byte, and tensors whose
// lifetimes do not meet reuse the same bytes.
#include "inference/memory_planner.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vantor::inference::memory_planner_test {
namespace {

TEST(MemoryPlanner, ReusesBytesAcrossDisjointLifetimes) {
    // A chain: each tensor is read by the next step only.
    const std::vector<ArenaBlock> chain = {{100, 0, 1}, {100, 1, 2}, {100, 2, 3}, {100, 3, 4}};
    const ArenaPlan plan = plan_arena(chain, 64);
    EXPECT_EQ(plan.total_bytes, 256u);  // two blocks of 128 alternate
    EXPECT_EQ(plan.offsets[0], plan.offsets[2]);
    EXPECT_NE(plan.offsets[0], plan.offsets[1]);
}

TEST(MemoryPlanner, NeverOverlapsLiveTensors) {
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<ArenaBlock> blocks(1 + random() % 40);
        for (ArenaBlock& b : blocks) {
            b.bytes = random() % 5000;
            b.first_step = random() % 30;
            b.last_step = b.first_step + random() % 10;
        }
        const ArenaPlan plan = plan_arena(blocks, 64);
        ASSERT_EQ(plan.offsets.size(), blocks.size());
        ASSERT_GE(plan.total_bytes, 64u);
        for (size_t i = 0; i < blocks.size(); ++i) {
            ASSERT_EQ(plan.offsets[i] % 64, 0u);
            ASSERT_LE(plan.offsets[i] + blocks[i].bytes, plan.total_bytes);
            for (size_t j = i + 1; j < blocks.size(); ++j) {
                const bool alive_together = blocks[i].first_step <= blocks[j].last_step &&
                                            blocks[j].first_step <= blocks[i].last_step;
                const bool apart = plan.offsets[i] + blocks[i].bytes <= plan.offsets[j] ||
                                   plan.offsets[j] + blocks[j].bytes <= plan.offsets[i];
                ASSERT_TRUE(!alive_together || apart || blocks[i].bytes == 0 ||
                            blocks[j].bytes == 0)
                    << "blocks " << i << " and " << j << " in round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace vantor::inference::memory_planner_test
