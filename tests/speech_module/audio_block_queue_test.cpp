// The bounded hand-over between the audio thread and the recognition loop.
#include "speech_module/audio_block_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/errors.hpp"

namespace vantor::audio_block_queue_test {
namespace {

using namespace std::chrono_literals;

// Four bytes, all equal to the tag, so the first byte tells which push a block came from.
AudioBlock block_of(int tag) { return AudioBlock(4, std::byte(tag)); }

TEST(AudioBlockQueue, RejectsABoundBelowOne) {
    EXPECT_THROW(AudioBlockQueue(0), ValueError);
    EXPECT_NO_THROW(AudioBlockQueue(1));
}

// With bound 3, six pushes drop blocks 1, 2 and 3 and keep 4, 5 and 6 in order. The whole run of
// drops prints only one warning line.
TEST(AudioBlockQueue, DropsTheOldestBlocksWithOneWarningPerEpisode) {
    AudioBlockQueue q(3);
    ::testing::internal::CaptureStderr();
    for (int i = 1; i <= 6; ++i) q.push(block_of(i));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(q.size(), 3u);
    std::stop_source never;
    for (int expected : {4, 5, 6}) {
        // A 0 ms timeout makes the pop return at once, so the empty pop below returns nothing
        // instead of blocking.
        auto b = q.pop(never.get_token(), 0ms);
        ASSERT_TRUE(b);
        EXPECT_EQ((*b)[0], std::byte(expected));
    }
    EXPECT_FALSE(q.pop(never.get_token(), 0ms));
    // Three drops, one warning.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("dropping the oldest audio"), std::string::npos);

    // Once the loop has caught up, falling behind again is worth a new warning.
    ::testing::internal::CaptureStderr();
    // The queue was emptied, so this run of five pushes into bound 3 drops two blocks and counts
    // as a new episode with one new line.
    for (int i = 0; i < 5; ++i) q.push(block_of(i));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(AudioBlockQueue, ClearEmptiesAndTimedPopGivesNothing) {
    AudioBlockQueue q(4);
    q.push(block_of(1));
    q.push(block_of(2));
    q.clear();
    EXPECT_EQ(q.size(), 0u);
    std::stop_source never;
    EXPECT_FALSE(q.pop(never.get_token(), 10ms));
}

TEST(AudioBlockQueueThreaded, AStopRequestWakesAWaitingPop) {
    AudioBlockQueue q(4);
    std::stop_source stop;
    // got starts with a value, so a nullopt afterwards shows that pop really returned empty. The
    // 30 s bound, far below the 60 s timeout, shows that the stop request woke it.
    std::optional<AudioBlock> got = block_of(9);
    const auto t0 = std::chrono::steady_clock::now();
    std::thread waiter([&] { got = q.pop(stop.get_token(), 60s); });
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
    waiter.join();
    EXPECT_FALSE(got);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
}

TEST(AudioBlockQueueThreaded, APushWakesAWaitingPopInOrder) {
    AudioBlockQueue q(8);
    std::stop_source never;
    std::vector<int> seen;
    std::thread consumer([&] {
        for (int i = 0; i < 5; ++i) {
            auto b = q.pop(never.get_token(), 10s);
            // -1 would mark a pop that timed out; the five blocks must come out in push order.
            seen.push_back(b ? int((*b)[0]) : -1);
        }
    });
    for (int i = 1; i <= 5; ++i) q.push(block_of(i));
    consumer.join();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace vantor::audio_block_queue_test
