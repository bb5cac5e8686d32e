#pragma once
// The process's speech recogniser: a background loop that takes microphone blocks from a
// bounded queue, feeds them to the recogniser, keeps the latest recognised text as the
// current phrase and, while a writer is connected (dictation), hands it each final text.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>

#include "speech_module/audio_block_queue.hpp"
#include "speech_module/audio_input.hpp"
#include "speech_module/recogniser.hpp"

namespace vantor {

// SPEECH_PATH: the data folder's ml_models/speech/<"modules/speech/language">, absolute.
// The first call (or the first after initialise_speech_recognition) fixes it.
std::filesystem::path speech_model_path();

// FileNotFoundError "[Speech Module] <path> not found" when nothing exists at `path`.
void check_path(const std::filesystem::path& path);

// The one-time set-up of speech recognition: reads the language setting, fixes the model
// folder and checks it is there (errors reach the caller; nothing is kept on failure).
void initialise_speech_recognition();

class AskUlvo {
  public:
    // Takes each final non-empty text; called on the recognition thread.
    using Writer = std::function<void(const std::string& text)>;
    using Builder = std::function<std::shared_ptr<AskUlvo>()>;

    static constexpr unsigned long kFramesPerBlock = 8000;
    // How much unrecognised audio may wait before the oldest is dropped.
    static constexpr double kMaxQueuedSeconds = 5.0;

    // The one recogniser of the process, built on the first call (default microphone and the
    // model in speech_model_path()). A failed build records nothing and is retried next call.
    static std::shared_ptr<AskUlvo> instance();
    // Replaces how instance() builds the recogniser (an empty builder restores the real one)
    // and ends and forgets the current one. For tests of the code that uses it.
    static void set_builder(Builder builder);

    // max_queued_blocks 0: kMaxQueuedSeconds of audio at `samplerate`.
    AskUlvo(std::unique_ptr<AudioInput> audio, std::unique_ptr<Recogniser> recogniser,
            int samplerate, std::size_t max_queued_blocks = 0);
    // Ends and joins the loop.
    ~AskUlvo();
    AskUlvo(const AskUlvo&) = delete;
    AskUlvo& operator=(const AskUlvo&) = delete;

    // Starts a loop on a new thread unless one is running; a loop that is still ending is
    // joined first, so there is never more than one. Returns at once. Not from the writer.
    void start();
    // Lowers the running flag and waits for the loop to leave (at most the step under way).
    // Not from the writer.
    void end();
    // True from start() until end(), or until the loop stopped on an error.
    bool get_is_running() const;

    // The next final text goes to `writer`, except that the first one after a connection made
    // while none was connected is skipped.
    void connect_to_writer(Writer writer);
    void disconnect_from_writer();
    bool has_writer();

    // The latest recognised text, partial or final; empty before any and after a loop.
    std::string current_phrase() const;
    int samplerate() const { return samplerate_; }

  private:
    void run(std::stop_token stop);
    void perform_action(std::span<const std::byte> block);
    void on_audio_block(std::span<const std::byte> block, AudioInputStatus status);
    void forget_speech();
    void set_phrase(std::string phrase);

    // Used only by the loop's thread once the object is built.
    std::unique_ptr<AudioInput> audio_;
    std::unique_ptr<Recogniser> recogniser_;
    const int samplerate_;
    AudioBlockQueue queue_;

    std::mutex control_mutex_;  // serialises start() and end(), which both join the loop
    std::jthread thread_;       // under control_mutex_

    mutable std::mutex running_mutex_;
    bool running_ = false;

    mutable std::mutex phrase_mutex_;
    std::string current_phrase_;

    std::mutex writer_mutex_;  // writer_ and first_ change together
    Writer writer_;
    bool first_ = false;
};

}  // namespace vantor
