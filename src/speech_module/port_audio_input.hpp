#pragma once
// The default microphone through PortAudio.

#include "speech_module/audio_input.hpp"

namespace vantor {

class PortAudioInput : public AudioInput {
  public:
    // Initialises PortAudio (RuntimeError with its reason when that fails).
    PortAudioInput();
    ~PortAudioInput() override;

    int default_sample_rate() override;
    void open(int sample_rate, unsigned long frames_per_block, BlockCallback on_block) override;
    bool is_active() override;
    void close() noexcept override;

  private:
    static int on_stream_block(const void* input, void* output, unsigned long frames,
                               const void* time_info, unsigned long status_flags, void* self);

    void* stream_ = nullptr;  // PaStream*, kept out of this header
    BlockCallback on_block_;
};

}  // namespace vantor
