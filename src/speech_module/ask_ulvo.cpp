/*
 * Runs live speech recognition and hands finished phrases to a writer callback. The audio callback
 * copies each block into a bounded queue; a worker thread started by start() pops blocks, feeds
 * them to the recogniser, parses its JSON, stores the latest phrase and passes final non-empty
 * text to the writer. One shared instance is built on demand from a replaceable builder, and the
 * model folder is resolved once from the configured language. start() and end() are serialised by
 * control_mutex_, and the running flag, writer and phrase each have their own mutex.
 */
#include "speech_module/ask_ulvo.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "data_path.hpp"
#include "speech_module/port_audio_input.hpp"
#include "speech_module/vosk_library.hpp"
#include "speech_module/vosk_recogniser.hpp"
#include "tools/config.hpp"

namespace vantor {

namespace {

// How long the loop waits for a block before it checks that the stream still runs.
constexpr std::chrono::milliseconds kBlockWait{250};

std::mutex& speech_path_mutex() {
    static std::mutex m;
    return m;
}

// Filled by the first path lookup or by initialise_speech_recognition, and read under
// speech_path_mutex.
std::optional<std::filesystem::path>& fixed_speech_path() {
    static std::optional<std::filesystem::path> p;
    return p;
}

// Built from the configured language as data_path()/ml_models/speech/<language>, made absolute and
// normalised.
std::filesystem::path compute_speech_path() {
    const auto language = Config::instance().get_data("modules/speech/language");
    if (!language.is_string()) throw TypeError("modules/speech/language must be a text");
    const auto folder =
        data_path() / "ml_models" / "speech" / std::filesystem::path(language.get<std::string>());
    return std::filesystem::absolute(folder).lexically_normal();
}

void report(const char* what, const std::exception& e) {
    std::cerr << "[Speech Module] " << what << ": " << describe_exception(e) << '\n' << std::flush;
}

void report_unknown(const char* what) {
    std::cerr << "[Speech Module] " << what << ": unknown error\n" << std::flush;
}

// Guards the shared instance and the builder; a thread that already holds it may lock it again.
std::recursive_mutex& creation_lock() {
    static std::recursive_mutex m;
    return m;
}

std::shared_ptr<AskUlvo>& the_instance() {
    static std::shared_ptr<AskUlvo> instance;
    return instance;
}

AskUlvo::Builder& the_builder() {
    static AskUlvo::Builder builder;
    return builder;
}

// The device's default rate is used for both the recogniser and the stream, so they agree.
std::shared_ptr<AskUlvo> build_default() {
    auto audio = std::make_unique<PortAudioInput>();
    const int rate = audio->default_sample_rate();
    auto recogniser = VoskRecogniser::create(speech_model_path(), rate);
    return std::make_shared<AskUlvo>(std::move(audio), std::move(recogniser), rate);
}

// A positive request is used as is; otherwise the bound is the configured seconds of audio in
// blocks, rounded up, e.g. 7.3 blocks become 8, and never below 1.
std::size_t queue_bound(int samplerate, std::size_t requested) {
    if (requested > 0) return requested;
    const double blocks =
        std::ceil(AskUlvo::kMaxQueuedSeconds * samplerate / double(AskUlvo::kFramesPerBlock));
    return std::max<std::size_t>(1, blocks > 0 ? static_cast<std::size_t>(blocks) : 1);
}

}  // namespace

// Computes the path once and reuses it; it is not checked to exist here.
std::filesystem::path speech_model_path() {
    std::lock_guard<std::mutex> lock(speech_path_mutex());
    if (!fixed_speech_path()) fixed_speech_path() = compute_speech_path();
    return *fixed_speech_path();
}

void check_path(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload does not throw, so an error while checking counts as not found.
    if (!std::filesystem::exists(path, ec)) {
        throw FileNotFoundError(
            std::vector<std::string>{"[Speech Module] ", path.string(), " not found"});
    }
}

void initialise_speech_recognition() {
    vosk_library();  // loads the library and silences its log
    // The path is computed and checked outside the lock, and only replaces the cached one when it
    // exists.
    auto path = compute_speech_path();
    check_path(path);
    std::lock_guard<std::mutex> lock(speech_path_mutex());
    fixed_speech_path() = std::move(path);
}

std::shared_ptr<AskUlvo> AskUlvo::instance() {
    std::lock_guard<std::recursive_mutex> lock(creation_lock());
    if (!the_instance()) {
        // A builder set with set_builder is used when present; otherwise the default audio device
        // and model are used.
        the_instance() = the_builder() ? the_builder()() : build_default();
        if (!the_instance()) throw RuntimeError("The speech recogniser builder gave nothing");
    }
    return the_instance();
}

void AskUlvo::set_builder(Builder builder) {
    // The old instance is taken out under the lock but ended after it, so joining its thread does
    // not hold up instance() callers.
    std::shared_ptr<AskUlvo> old;
    {
        std::lock_guard<std::recursive_mutex> lock(creation_lock());
        old = std::move(the_instance());
        the_instance().reset();
        the_builder() = std::move(builder);
    }
    if (old) old->end();
}

AskUlvo::AskUlvo(std::unique_ptr<AudioInput> audio, std::unique_ptr<Recogniser> recogniser,
                 int samplerate, std::size_t max_queued_blocks)
    : audio_(std::move(audio)),
      recogniser_(std::move(recogniser)),
      samplerate_(samplerate),
      queue_(queue_bound(samplerate, max_queued_blocks)) {
    // The queue is already sized when these run; a rate of 0 or less gives a bound of 1 before the
    // throw.
    if (!audio_ || !recogniser_) throw ValueError("speech recogniser needs audio and a recogniser");
    if (samplerate <= 0) throw ValueError("speech sample rate must be positive");
}

AskUlvo::~AskUlvo() {
    // Errors are reported instead of leaving the destructor.
    try {
        end();
    } catch (const std::exception& e) {
        report("cannot end speech recognition", e);
    }
}

void AskUlvo::start() {
    std::lock_guard<std::mutex> control(control_mutex_);
    {
        std::lock_guard<std::mutex> lock(running_mutex_);
        // A running loop is left as it is.
        if (running_) return;
    }
    // A finished loop's thread is joined before a new one replaces it.
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    {
        std::lock_guard<std::mutex> lock(running_mutex_);
        // Raised before the thread exists, so get_is_running is true as soon as start returns.
        running_ = true;
    }
    thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

void AskUlvo::end() {
    std::lock_guard<std::mutex> control(control_mutex_);
    // The stop goes first: once the loop reads as not running, it starts no further step.
    if (thread_.joinable()) thread_.request_stop();
    {
        std::lock_guard<std::mutex> lock(running_mutex_);
        running_ = false;
    }
    // Waits for the loop to close the audio stream and reset the recogniser.
    if (thread_.joinable()) thread_.join();
}

bool AskUlvo::get_is_running() const {
    std::lock_guard<std::mutex> lock(running_mutex_);
    return running_;
}

void AskUlvo::connect_to_writer(Writer writer) {
    std::lock_guard<std::mutex> lock(writer_mutex_);
    // Only a writer connected where none was marks first_, so the first final text after it is not
    // typed.
    first_ = !writer_;
    writer_ = std::move(writer);
}

void AskUlvo::disconnect_from_writer() {
    std::lock_guard<std::mutex> lock(writer_mutex_);
    writer_ = nullptr;
    first_ = false;
}

bool AskUlvo::has_writer() {
    std::lock_guard<std::mutex> lock(writer_mutex_);
    return static_cast<bool>(writer_);
}

std::string AskUlvo::current_phrase() const {
    std::lock_guard<std::mutex> lock(phrase_mutex_);
    return current_phrase_;
}

void AskUlvo::set_phrase(std::string phrase) {
    std::lock_guard<std::mutex> lock(phrase_mutex_);
    current_phrase_ = std::move(phrase);
}

void AskUlvo::forget_speech() {
    // Drops queued audio, the shown phrase and the recogniser's partial state.
    queue_.clear();
    set_phrase({});
    recogniser_->reset();
}

void AskUlvo::run(std::stop_token stop) {
    try {
        // Clears whatever a previous run left behind.
        forget_speech();
        audio_->open(samplerate_, kFramesPerBlock,
                     [this](std::span<const std::byte> block, AudioInputStatus status) {
                         on_audio_block(block, status);
                     });
        while (!stop.stop_requested()) {
            // Waits at most kBlockWait, so a stop request or a dead stream is noticed without
            // audio.
            const auto block = queue_.pop(stop, kBlockWait);
            if (!block) {
                // A stream that stopped on its own ends the loop as an error.
                if (!stop.stop_requested() && !audio_->is_active()) {
                    throw RuntimeError("the audio input stream stopped");
                }
                continue;
            }
            // A failed step is reported and the loop goes on with the next block.
            try {
                perform_action(*block);
            } catch (const std::exception& e) {
                report("recognition step failed", e);
            } catch (...) {
                report_unknown("recognition step failed");
            }
        }
    } catch (const std::exception& e) {
        report("speech recognition stopped", e);
    } catch (...) {
        report_unknown("speech recognition stopped");
    }
    // The stream is closed on every exit from the loop, normal or failed.
    audio_->close();
    try {
        forget_speech();
    } catch (const std::exception& e) {
        report("cannot reset the recogniser", e);
    } catch (...) {
        report_unknown("cannot reset the recogniser");
    }
    // Also after an error, so the next start() can retry; start() joins this thread before it
    // raises the flag again, so a newer loop's flag is never lowered here.
    std::lock_guard<std::mutex> lock(running_mutex_);
    running_ = false;
}

void AskUlvo::perform_action(std::span<const std::byte> block) {
    // accept_waveform is true when the recogniser has a final result; otherwise only the partial
    // result is read.
    const bool final_result = recogniser_->accept_waveform(block);
    const std::string json_text =
        final_result ? recogniser_->result() : recogniser_->partial_result();
    const auto parsed = nlohmann::json::parse(json_text);
    // The result must be an object with exactly one string member, such as text or partial.
    if (!parsed.is_object() || parsed.size() != 1 || !parsed.begin().value().is_string()) {
        throw RuntimeError("unexpected recogniser result: " + json_text);
    }
    const std::string key = parsed.begin().key();
    std::string text = parsed.begin().value().get<std::string>();
    set_phrase(text);
    // Partial results only update the phrase; empty final text is not typed.
    if (key != "text" || text.empty()) return;

    Writer writer;
    {
        std::lock_guard<std::mutex> lock(writer_mutex_);
        if (!writer_) return;
        // The first final text after a new writer is connected is dropped.
        if (first_) {
            first_ = false;
            return;
        }
        // The writer is copied and called outside the lock, so it may connect or disconnect
        // writers without deadlocking.
        writer = writer_;
    }
    try {
        writer(text);
    } catch (const std::exception& e) {
        report("typing the recognised text failed", e);
    } catch (...) {
        report_unknown("typing the recognised text failed");
    }
}

void AskUlvo::on_audio_block(std::span<const std::byte> block, AudioInputStatus status) {
    // Runs on the audio callback thread; stream status problems are logged and the block is still
    // queued.
    if (status.input_underflow || status.input_overflow) {
        std::string line = "Audio input:";
        if (status.input_underflow) line += " input underflow";
        if (status.input_underflow && status.input_overflow) line += ",";
        if (status.input_overflow) line += " input overflow";
        std::cerr << line << '\n';
        std::cout.flush();
    }
    // The span is only valid during the callback, so its bytes are copied into the queue.
    queue_.push(AudioBlock(block.begin(), block.end()));
}

}  // namespace vantor
