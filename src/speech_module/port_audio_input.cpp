/*
 * Wraps the PortAudio default input as an AudioInput. The object keeps the library initialised for
 * its lifetime. open() starts one mono 16-bit stream, whose callback on the library's thread
 * forwards each block to the stored on_block_, and close() ends it. A non-null stream_ is what
 * marks a stream as open.
 */
#include "speech_module/port_audio_input.hpp"

#include <portaudio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/numeric.hpp"

namespace vantor {

namespace {

// Turns a PortAudio error code into a RuntimeError carrying the step that failed and the library's
// text for that code.
void check(PaError err, const char* what) {
    if (err != paNoError) {
        throw RuntimeError(std::vector<std::string>{what, ": ", Pa_GetErrorText(err)});
    }
}

const PaDeviceInfo& default_input() {
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info == nullptr) throw RuntimeError("No default audio input device");
    return *info;
}

}  // namespace

PortAudioInput::PortAudioInput() { check(Pa_Initialize(), "Cannot initialise audio input"); }

PortAudioInput::~PortAudioInput() {
    // The stream is closed before the library is terminated.
    close();
    Pa_Terminate();
}

int PortAudioInput::default_sample_rate() {
    // A rate with no value, or one at or below zero, is refused; for example, 44100.0 Hz gives
    // 44100.
    const auto rate = trunc_to_int(default_input().defaultSampleRate);
    if (!rate || *rate <= 0)
        throw RuntimeError("The default audio input device has no usable rate");
    return *rate;
}

void PortAudioInput::open(int sample_rate, unsigned long frames_per_block, BlockCallback on_block) {
    // Ends any earlier stream, so at most one is open.
    close();
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    const PaDeviceInfo& info = default_input();
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = 1;
    params.sampleFormat = paInt16;
    params.suggestedLatency = info.defaultHighInputLatency;
    params.hostApiSpecificStreamInfo = nullptr;
    // Stored before opening, because the callback may run as soon as the stream starts.
    on_block_ = std::move(on_block);
    PaStream* stream = nullptr;
    check(Pa_OpenStream(
              &stream, &params, nullptr, sample_rate, frames_per_block, paNoFlag,
              [](const void* in, void* out, unsigned long frames,
                 const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                 void* self) { return on_stream_block(in, out, frames, time, flags, self); },
              this),
          "Cannot open the audio input stream");
    const PaError started = Pa_StartStream(stream);
    // A stream that opened but will not start is closed here. stream_ then stays null, so
    // is_active() is false and close() does nothing.
    if (started != paNoError) {
        Pa_CloseStream(stream);
        check(started, "Cannot start the audio input stream");
    }
    stream_ = stream;
}

int PortAudioInput::on_stream_block(const void* input, void*, unsigned long frames, const void*,
                                    unsigned long status_flags, void* self) {
    auto* me = static_cast<PortAudioInput*>(self);
    AudioInputStatus status;
    status.input_underflow = (status_flags & paInputUnderflow) != 0;
    status.input_overflow = (status_flags & paInputOverflow) != 0;
    // A missing buffer (input underflow) still counts as one block of silence.
    const std::size_t bytes = frames * sizeof(std::int16_t);
    std::vector<std::byte> zeros;
    const std::byte* data = static_cast<const std::byte*>(input);
    if (data == nullptr) {
        zeros.assign(bytes, std::byte{0});
        data = zeros.data();
    }
    try {
        me->on_block_(std::span<const std::byte>(data, bytes), status);
    } catch (...) {
        // Nothing may unwind into the audio library's thread; the block is lost.
    }
    // Always continues, so a throwing consumer does not stop the stream.
    return paContinue;
}

bool PortAudioInput::is_active() {
    return stream_ != nullptr && Pa_IsStreamActive(static_cast<PaStream*>(stream_)) == 1;
}

void PortAudioInput::close() noexcept {
    if (stream_ == nullptr) return;
    auto* stream = static_cast<PaStream*>(stream_);
    // Cleared first, so a second close() returns at once.
    stream_ = nullptr;
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
}

}  // namespace vantor
