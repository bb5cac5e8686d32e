#pragma once
// Hand-over of raw audio blocks from the audio thread to the recognition loop. Bounded: when
// the loop falls behind, the oldest blocks go (one warning on standard error per episode), so
// memory stays flat and what is recognised is never more than a few seconds late.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace vantor {

using AudioBlock = std::vector<std::byte>;

class AudioBlockQueue {
  public:
    // max_blocks below 1 is a ValueError.
    explicit AudioBlockQueue(std::size_t max_blocks);

    // Any thread; never waits for room. Returns whether an old block had to be dropped.
    bool push(AudioBlock block);

    // The oldest block; waits until one is there, the stop is requested or `timeout` passes
    // (then no value).
    template <class Rep, class Period>
    std::optional<AudioBlock> pop(std::stop_token stop, std::chrono::duration<Rep, Period> timeout);

    void clear();
    std::size_t size() const;
    std::size_t max_blocks() const { return max_blocks_; }

  private:
    std::optional<AudioBlock> take_front_locked();

    const std::size_t max_blocks_;
    mutable std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<AudioBlock> blocks_;
    bool dropping_ = false;  // a warning was given and the loop has not caught up since
};

template <class Rep, class Period>
std::optional<AudioBlock> AudioBlockQueue::pop(std::stop_token stop,
                                               std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, stop, timeout, [this] { return !blocks_.empty(); });
    return take_front_locked();
}

}  // namespace vantor
