// How many threads inference gets: the cores, the quota, the frame loop's share, and leases
// that never hand out more than the budget.
#include "inference/thread_budget.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/errors.hpp"

namespace vantor::inference::thread_budget_test {
namespace {

TEST(ThreadBudget, CgroupQuotaText) {
    struct Case {
        const char* text;
        std::optional<int> cores;
    };
    const std::vector<Case> cases = {
        {"max 100000\n", std::nullopt},  // no quota
        {"200000 100000\n", 2},
        {"150000 100000", 2},  // one and a half cores: rounded up
        {"50000 100000", 1},
        {"100000 100000", 1},
        {"800000 100000\n", 8},
        {"", std::nullopt},
        {"100000", std::nullopt},
        {"0 100000", std::nullopt},
        {"-1 100000", std::nullopt},
        {"100000 0", std::nullopt},
        {"1e5 100000", std::nullopt},
        {"100000 100000 7", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quota_cores(c.text), c.cores);
    }
}

TEST(ThreadBudget, TheMachineAndTheFrameLoop) {
    EXPECT_GE(affinity_cores(), 1);
    EXPECT_GE(usable_cores(), 1);
    EXPECT_LE(usable_cores(), affinity_cores());
    EXPECT_EQ(ThreadBudget::process().total(), inference_threads(usable_cores()));
    // Up to three cores inference uses them all; from four on one stays with the frame loop.
    const std::vector<std::pair<int, int>> cases = {{0, 1}, {1, 1}, {2, 2},  {3, 3},
                                                    {4, 3}, {8, 7}, {64, 63}};
    for (const auto& [cores, threads] : cases)
        EXPECT_EQ(inference_threads(cores), threads) << cores;
}

TEST(ThreadBudget, PoolsOnlyWhereCoresAreLeftOver) {
    struct Case {
        int cores;
        int wanted;
        int threads;
    };
    // Four cores (a budget of three): one thread per network; six and up: the pool asked for.
    const std::vector<Case> cases = {{2, 2, 1}, {4, 2, 1}, {5, 2, 1}, {6, 2, 2},
                                     {8, 2, 2}, {8, 4, 4}, {8, 0, 1}};
    for (const auto& c : cases) {
        const ThreadBudget budget(inference_threads(c.cores));
        EXPECT_EQ(budget.pool_threads(c.wanted), c.threads) << c.cores << " cores, " << c.wanted;
    }
    // One pool beside single threads from four cores on.
    const std::vector<Case> lone = {{2, 2, 1}, {3, 2, 2}, {4, 2, 2},
                                    {5, 3, 3}, {8, 2, 2}, {4, 0, 1}};
    for (const auto& c : lone) {
        const ThreadBudget budget(c.cores);  // a budget of that many threads
        EXPECT_EQ(budget.lone_pool_threads(c.wanted), c.threads)
            << "budget " << c.cores << ", " << c.wanted;
    }
}

TEST(ThreadBudget, LeasesShareTheBudgetAndGiveItBack) {
    struct Case {
        int budget;
        int streams;
        int max_per_stream;
        std::vector<int> granted;
    };
    const std::vector<Case> cases = {
        {8, 2, 2, {2, 2}},    {3, 2, 2, {2, 1}},  // the spare thread goes to the first stream
        {2, 2, 2, {1, 1}},    {1, 2, 2, {1}},  // one stream: the caller runs its networks in turn
        {5, 3, 1, {1, 1, 1}}, {4, 1, 8, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        ThreadBudget budget(c.budget);
        {
            const auto lease = budget.lease(c.streams, c.max_per_stream);
            EXPECT_EQ(lease.streams(), c.granted);
            EXPECT_EQ(budget.available(), c.budget - lease.total());
        }
        EXPECT_EQ(budget.available(), c.budget);
    }

    ThreadBudget budget(3);
    auto first = budget.lease(2, 2);
    EXPECT_EQ(first.streams(), (std::vector<int>{2, 1}));
    EXPECT_FALSE(budget.overdrawn());
    // Nothing left: the caller's own thread, not counted, so the budget does not go negative;
    // it is overdrawn while that lease lives, as every lease from it can tell.
    auto second = budget.lease(2, 2);
    EXPECT_EQ(second.streams(), std::vector<int>{1});
    EXPECT_EQ(budget.available(), 0);
    EXPECT_TRUE(budget.overdrawn());
    EXPECT_TRUE(first.overdrawn());
    {
        auto third = budget.lease(1, 1);
        EXPECT_TRUE(budget.overdrawn());
    }
    EXPECT_TRUE(budget.overdrawn()) << "the second lease still computes beyond the budget";
    // A moved lease gives back once.
    ThreadLease moved = std::move(first);
    EXPECT_FALSE(first.overdrawn()) << "a moved-from lease has no budget";
    EXPECT_EQ(budget.available(), 0);
    { const ThreadLease last = std::move(moved); }
    EXPECT_EQ(budget.available(), 3);
    EXPECT_TRUE(second.overdrawn()) << "an uncounted lease stays one until it goes";
    second = budget.lease(1, 1);  // the uncounted thread goes, one counted comes
    EXPECT_EQ(budget.available(), 2);
    EXPECT_FALSE(budget.overdrawn());

    EXPECT_THROW(ThreadBudget(0), ValueError);
    EXPECT_THROW(budget.lease(0, 1), ValueError);
    EXPECT_THROW(budget.lease(1, 0), ValueError);
    EXPECT_THROW(budget.lease(std::vector<int>{}), ValueError);
    EXPECT_THROW(budget.lease(std::vector<int>{2, 0}), ValueError);
}

// A most of its own for each stream: the spare threads go to the first streams with room.
TEST(ThreadBudget, LeasesWithAMostPerStream) {
    struct Case {
        int budget;
        std::vector<int> most;
        std::vector<int> granted;
    };
    const std::vector<Case> cases = {
        {1, {2, 1}, {1}},          {2, {2, 1}, {1, 1}},       {3, {2, 1}, {2, 1}},
        {4, {2, 1}, {2, 1}},       {8, {2, 2}, {2, 2}},       {8, {1, 3}, {1, 3}},
        {4, {1, 3, 2}, {1, 2, 1}}, {6, {1, 3, 2}, {1, 3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        ThreadBudget budget(c.budget);
        const auto lease = budget.lease(c.most);
        EXPECT_EQ(lease.streams(), c.granted);
        EXPECT_EQ(budget.available(), c.budget - lease.total());
    }
}

// Modules build their trackers on their own worker threads: leases taken at once never hold
// more than the budget.
TEST(ThreadBudgetThreaded, ConcurrentLeasesNeverExceedTheBudget) {
    ThreadBudget budget(7);
    std::atomic<int> worst{0};
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < 4; ++t) {
            workers.emplace_back([&] {
                for (int i = 0; i < 200; ++i) {
                    const auto lease = budget.lease(2, 2);
                    const int in_use = budget.total() - budget.available();
                    int seen = worst.load();
                    while (in_use > seen && !worst.compare_exchange_weak(seen, in_use)) {
                    }
                }
            });
        }
    }
    EXPECT_LE(worst.load(), 7);
    EXPECT_EQ(budget.available(), 7);
    EXPECT_FALSE(budget.overdrawn()) << "every lease of the caller's own thread was given back";
}

}  // namespace
}  // namespace vantor::inference::thread_budget_test
