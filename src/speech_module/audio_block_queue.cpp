/*
 * Bounded hand-over of audio blocks between threads. push drops from the front until there is
 * room, and pop takes the oldest. The dropping_ flag lets one warning cover a whole run of drops,
 * until the queue has been drained or cleared.
 */
#include "speech_module/audio_block_queue.hpp"

#include <iostream>
#include <utility>

#include "core/errors.hpp"

namespace vantor {

AudioBlockQueue::AudioBlockQueue(std::size_t max_blocks) : max_blocks_(max_blocks) {
    if (max_blocks < 1) throw ValueError("audio queue bound must be at least 1 block");
}

bool AudioBlockQueue::push(AudioBlock block) {
    bool dropped = false;
    bool warn = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This is a loop rather than a single pop, so the bound holds after every push. For
        // example, with max 3 and 3 blocks held, one block goes and the new one brings the count
        // back to 3.
        while (blocks_.size() >= max_blocks_) {
            blocks_.pop_front();
            dropped = true;
        }
        if (dropped && !dropping_) {
            dropping_ = true;
            warn = true;
        }
        blocks_.push_back(std::move(block));
    }
    // The notify and the warning come after the lock is released, so the loop is not held up by
    // writing to standard error.
    ready_.notify_one();
    if (warn) {
        std::cerr << "Speech recognition is falling behind the microphone: dropping the oldest "
                     "audio\n"
                  << std::flush;
    }
    return dropped;
}

std::optional<AudioBlock> AudioBlockQueue::take_front_locked() {
    if (blocks_.empty()) return std::nullopt;
    AudioBlock block = std::move(blocks_.front());
    blocks_.pop_front();
    if (blocks_.empty()) dropping_ = false;
    return block;
}

void AudioBlockQueue::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.clear();
    dropping_ = false;
}

std::size_t AudioBlockQueue::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
}

}  // namespace vantor
