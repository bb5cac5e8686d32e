#pragma once
// The microphone seam: one mono 16-bit input stream at a time, delivered in fixed blocks.

#include <cstddef>
#include <functional>
#include <span>

namespace vantor {

struct AudioInputStatus {
    bool input_underflow = false;
    bool input_overflow = false;
};

class AudioInput {
  public:
    // Called on the audio thread for every block: copy the bytes and return; never block.
    using BlockCallback =
        std::function<void(std::span<const std::byte> block, AudioInputStatus status)>;

    virtual ~AudioInput() = default;

    // The default input device's preferred rate in Hz, truncated. RuntimeError without one.
    virtual int default_sample_rate() = 0;
    // Opens and starts the stream on the default input device; RuntimeError when it will not.
    virtual void open(int sample_rate, unsigned long frames_per_block, BlockCallback on_block) = 0;
    // False once the open stream has stopped delivering on its own (device lost).
    virtual bool is_active() = 0;
    // Stops and closes the stream; nothing happens when none is open. Never throws.
    virtual void close() noexcept = 0;

    AudioInput() = default;
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;
};

}  // namespace vantor
