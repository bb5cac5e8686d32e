/*
 * Scripted fakes let the speech loop run against a microphone and a recogniser that the test
 * controls. FakeAudioInput stores the block callback it is given on open(), and deliver() calls
 * that callback from the test's thread, in place of the audio thread. FakeRecogniser records every
 * block it accepts and answers it with the next step from a queue the test filled beforehand.
 * RecordingWriter collects the texts passed to its writer callable. Each fake guards its state
 * with its own mutex and condition variable, so the wait helpers can block until the loop thread
 * has opened or closed the stream or accepted a given number of blocks.
 */
#pragma once
// Scripted stand-ins for the microphone and the recogniser, and a recording writer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "speech_module/audio_input.hpp"
#include "speech_module/recogniser.hpp"

namespace vantor::testing {

// Waits (up to ten seconds) for `done` under `m`, signalled through `cv`.
template <class Pred>
bool wait_for(std::mutex& m, std::condition_variable& cv, Pred done) {
    // Returns the predicate's value, which is false if ten seconds pass without it holding.
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), done);
}

// Answers each block with the next scripted result; unscripted blocks repeat the last text as
// a partial result, which changes nothing, so tests can use them to wait for earlier steps.
class FakeRecogniser : public Recogniser {
  public:
    // One scripted answer. json is what result()/partial_result() return, final_result is what
    // accept_waveform returns, and reject makes accept_waveform throw.
    struct Step {
        bool final_result = false;
        std::string json;
        std::optional<std::string> text;  // what the json says, when well formed
        bool reject = false;
    };

    void script(Step step) {
        std::lock_guard<std::mutex> lock(m_);
        steps_.push_back(std::move(step));
    }
    void script_partial(const std::string& text) {
        script({false, as_json("partial", text), text});
    }
    void script_final(const std::string& text) { script({true, as_json("text", text), text}); }

    // The block is recorded and waiters are notified before the hold wait, so wait_accepted sees a
    // held block. The step is picked only after release, so steps scripted while the block is held
    // still apply to it.
    bool accept_waveform(std::span<const std::byte> audio) override {
        std::unique_lock<std::mutex> lock(m_);
        blocks_.emplace_back(audio.begin(), audio.end());
        cv_.notify_all();
        cv_.wait(lock, [&] { return !held_; });
        // An unscripted block repeats the last text as a partial. For example, after the final
        // "world" it gives {"partial": "world"}, which leaves the phrase unchanged.
        if (steps_.empty()) {
            current_ = {false, as_json("partial", last_text_), last_text_};
        } else {
            current_ = steps_.front();
            steps_.pop_front();
        }
        // A rejecting step is removed from the queue before the throw, so the next block takes the
        // next step.
        if (current_.reject) throw RuntimeError("the recogniser rejected an audio block");
        return current_.final_result;
    }
    // Both calls return the current step's json and record its text, if any, as last_text_.
    // Malformed steps carry no text and leave last_text_ unchanged.
    std::string result() override { return take(); }
    std::string partial_result() override { return take(); }
    // Only counts resets; scripted steps and last_text_ remain.
    void reset() override {
        std::lock_guard<std::mutex> lock(m_);
        ++resets_;
    }

    // While held, a block that arrives keeps the loop inside its step until release().
    void hold() {
        std::lock_guard<std::mutex> lock(m_);
        held_ = true;
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_);
        held_ = false;
        cv_.notify_all();
    }

    std::size_t accepted() {
        std::lock_guard<std::mutex> lock(m_);
        return blocks_.size();
    }
    bool wait_accepted(std::size_t n) {
        return wait_for(m_, cv_, [&] { return blocks_.size() >= n; });
    }
    std::vector<std::vector<std::byte>> blocks() {
        std::lock_guard<std::mutex> lock(m_);
        return blocks_;
    }
    int resets() {
        std::lock_guard<std::mutex> lock(m_);
        return resets_;
    }

  private:
    static std::string as_json(const std::string& key, const std::string& text) {
        // Indented output, for example {"partial": "hel"} spread over three lines, which the loop
        // must parse as ordinary JSON.
        return nlohmann::json{{key, text}}.dump(2);
    }
    std::string take() {
        std::lock_guard<std::mutex> lock(m_);
        if (current_.text) last_text_ = *current_.text;
        return current_.json;
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Step> steps_;
    Step current_;
    std::string last_text_;
    std::vector<std::vector<std::byte>> blocks_;
    int resets_ = 0;
    bool held_ = false;
};

// A microphone the test drives: deliver() plays the audio thread.
class FakeAudioInput : public AudioInput {
  public:
    explicit FakeAudioInput(int rate = 16000) : rate_(rate) {}

    int default_sample_rate() override { return rate_; }
    void open(int sample_rate, unsigned long frames, BlockCallback on_block) override {
        std::lock_guard<std::mutex> lock(m_);
        // Counted before the failure check, so failed attempts show up in opens().
        ++opens_;
        if (fail_open_) throw RuntimeError("Cannot open the audio input stream: busy");
        opened_rate_ = sample_rate;
        opened_frames_ = frames;
        on_block_ = std::move(on_block);
        active_ = true;
        cv_.notify_all();
    }
    bool is_active() override {
        std::lock_guard<std::mutex> lock(m_);
        // A broken stream reports inactive while active_ stays set, so close() still counts it.
        return active_ && !broken_;
    }
    void close() noexcept override {
        std::lock_guard<std::mutex> lock(m_);
        // Only a close of an open stream is counted, so repeated closes count once. Clearing the
        // callback makes later deliver() calls return false.
        if (active_) ++closes_;
        active_ = false;
        on_block_ = nullptr;
        cv_.notify_all();
    }

    // Delivers one block of `frames` samples, all equal to `value`, when a stream is open.
    bool deliver(std::int16_t value = 0, AudioInputStatus status = {}) {
        // The lock is held while the callback runs on the caller's thread. A close on another
        // thread therefore waits until the block has been handed over.
        std::lock_guard<std::mutex> lock(m_);
        if (!on_block_) return false;
        std::vector<std::int16_t> samples(opened_frames_, value);
        on_block_(std::as_bytes(std::span<const std::int16_t>(samples)), status);
        return true;
    }
    bool wait_open() {
        return wait_for(m_, cv_, [&] { return active_; });
    }
    bool wait_closed() {
        return wait_for(m_, cv_, [&] { return !active_; });
    }
    void set_fail_open(bool fail) {
        std::lock_guard<std::mutex> lock(m_);
        fail_open_ = fail;
    }
    void set_broken(bool broken) {
        std::lock_guard<std::mutex> lock(m_);
        broken_ = broken;
    }
    int opens() {
        std::lock_guard<std::mutex> lock(m_);
        return opens_;
    }
    int closes() {
        std::lock_guard<std::mutex> lock(m_);
        return closes_;
    }
    int opened_rate() {
        std::lock_guard<std::mutex> lock(m_);
        return opened_rate_;
    }
    unsigned long opened_frames() {
        std::lock_guard<std::mutex> lock(m_);
        return opened_frames_;
    }

  private:
    const int rate_;
    std::mutex m_;
    std::condition_variable cv_;
    BlockCallback on_block_;
    bool active_ = false;
    bool broken_ = false;
    bool fail_open_ = false;
    int opens_ = 0;
    int closes_ = 0;
    int opened_rate_ = 0;
    unsigned long opened_frames_ = 0;
};

class RecordingWriter {
  public:
    // A writer callable that appends to this record (and throws for the text "boom").
    std::function<void(const std::string&)> writer() {
        return [this](const std::string& text) {
            // Throws before recording, so "boom" never appears in texts(). The callable captures
            // this, so the writer object must outlive it.
            if (text == "boom") throw RuntimeError("keyboard unavailable");
            std::lock_guard<std::mutex> lock(m_);
            texts_.push_back(text);
        };
    }
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> lock(m_);
        return texts_;
    }

  private:
    std::mutex m_;
    std::vector<std::string> texts_;
};

}  // namespace vantor::testing
