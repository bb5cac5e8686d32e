// The dictation switch over a scripted recogniser and microphone, typing through the real key
// output into the recording backend.

#include "gesture_event_handlers/transcription.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "gesture_event_handlers/handler_view.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "platform/corner_fail_safe.hpp"
#include "platform/input_dispatcher.hpp"
#include "platform/recording/recording_input.hpp"
#include "speech_module/ask_ulvo.hpp"
#include "speech_module/speech_fakes.hpp"

namespace vantor::transcription_test {
namespace {

using testing::FakeAudioInput;
using testing::FakeRecogniser;
using Calls = std::vector<std::string>;

// Records the mark: "mark on", "mark off".
class MarkView final : public HandlerView {
  public:
    std::pair<int, int> get_frame_size() const override { return {480, 640}; }
    // Accepts only the transcribe element with its single "transcribing" flag and records it as
    // "mark on" or "mark off". Because ASSERT_* returns from this function, a malformed update
    // fails the test and adds nothing.
    void update_display_element(const std::string& name, const ValueDict& args) override {
        ASSERT_EQ(name, "transcribe_element");
        ASSERT_EQ(args.size(), 1u);
        ASSERT_EQ(args[0].first, "transcribing");
        updates.push_back(args[0].second.as_bool() ? "mark on" : "mark off");
    }
    // The transcriber must set the mark through the ValueDict overload, so any keyed update fails
    // the test.
    void update_display_element(const std::string& name, const DisplayArgs&) override {
        ADD_FAILURE() << "unexpected keyed update of " << name;
    }
    Calls updates;
};

class Dictation : public ::testing::Test {
  protected:
    void SetUp() override {
        // Starts the pointer away from the screen corners. The fail-safe test moves it to (0, 0)
        // to trip the corner check.
        input->set_cursor({500, 500});
        // Every speech module is built here. The builder counts the builds and keeps raw pointers
        // to the fakes the module then owns, so audio_ and rec_ name the latest build's fakes.
        AskUlvo::set_builder([this] {
            ++builds;
            auto audio = std::make_unique<FakeAudioInput>();
            auto rec = std::make_unique<FakeRecogniser>();
            audio_ = audio.get();
            rec_ = rec.get();
            return std::make_shared<AskUlvo>(std::move(audio), std::move(rec), 16000);
        });
    }
    void TearDown() override {
        transcriber.reset();
        // The builder lambda captures this fixture, so it is cleared before the fixture goes away
        // and no later test builds through it.
        AskUlvo::set_builder(nullptr);
    }

    // One final result, and one more block to prove that its step (and the typing) is over.
    void hear_final(const std::string& text) {
        // Waits for the recognition loop to open the microphone, so the blocks below reach a
        // running loop.
        ASSERT_TRUE(audio_->wait_open());
        rec_->script_final(text);
        const auto n = rec_->accepted();
        ASSERT_TRUE(audio_->deliver());
        ASSERT_TRUE(audio_->deliver());
        // With n accepted before, waiting for n + 2 (5 after 3) means both delivered blocks were
        // taken.
        ASSERT_TRUE(rec_->wait_accepted(n + 2));
    }
    // The text typed since the last call: the key codes of the shortcut key-downs.
    std::string typed() {
        std::string text;
        for (const auto& call : input->calls()) {
            if (!call.starts_with("shortcut ") || !call.ends_with(" down")) continue;
            // Skips the nine characters of "shortcut " and reads the next four as hexadecimal, so
            // a key-down of code 0x48 yields 'H'.
            const auto code = std::stoi(call.substr(9, 4), nullptr, 16);
            if (code == 0x10) continue;  // Shift
            // Letter codes are cast straight to characters, with Shift skipped so capitals read as
            // themselves. Enter becomes the newline that ends each typed phrase.
            text += code == 0x0D ? '\n' : static_cast<char>(code);
        }
        input->clear_calls();
        return text;
    }

    std::shared_ptr<platform::RecordingInput> input = std::make_shared<platform::RecordingInput>();
    std::shared_ptr<platform::InputDispatcher> dispatcher =
        std::make_shared<platform::InputDispatcher>(input);
    std::shared_ptr<MarkView> view = std::make_shared<MarkView>();
    int writers = 0;
    // writers counts the Keyboards the transcriber asks for; two starts make two.
    std::unique_ptr<transcription::Transcriber> transcriber =
        std::make_unique<transcription::Transcriber>(view, [this] {
            ++writers;
            return std::make_shared<keyboard::Keyboard>(dispatcher, [](double) {});
        });
    int builds = 0;
    FakeAudioInput* audio_ = nullptr;
    FakeRecogniser* rec_ = nullptr;
};

TEST_F(Dictation, StopBeforeAnyStartDoesNothing) {
    transcriber->stop_transcribe();
    EXPECT_FALSE(transcriber->is_running());
    EXPECT_TRUE(view->updates.empty());
    EXPECT_EQ(builds, 0);
}

TEST_F(Dictation, TypesFinalPhrasesUntilStoppedWhileRecognitionGoesOn) {
    transcriber->start_transcribe();
    EXPECT_TRUE(transcriber->is_running());
    EXPECT_EQ(view->updates, Calls{"mark on"});
    hear_final("skipped");  // the first phrase after connecting is dropped
    hear_final("HI");
    EXPECT_EQ(typed(), "HI\n");

    // A second start: one loop, the new writer types the very next phrase.
    transcriber->start_transcribe();
    // The second start reuses the open loop, opening the microphone once, yet takes a new writer.
    EXPECT_EQ(audio_->opens(), 1);
    EXPECT_EQ(writers, 2);
    hear_final("AB");
    EXPECT_EQ(typed(), "AB\n");

    transcriber->stop_transcribe();
    EXPECT_FALSE(transcriber->is_running());
    // Each start sets the mark on again, and the stop sets it off once.
    EXPECT_EQ(view->updates, (Calls{"mark on", "mark on", "mark off"}));
    hear_final("NO");
    EXPECT_EQ(typed(), "");
    // After the stop the speech module still hears phrases and keeps running; only the typing has
    // stopped.
    EXPECT_EQ(AskUlvo::instance()->current_phrase(), "NO");
    EXPECT_TRUE(AskUlvo::instance()->get_is_running());
}

TEST_F(Dictation, AnEndedLoopMeansDictationIsOffAndStopStillDisconnects) {
    transcriber->start_transcribe();
    const auto ulvo = AskUlvo::instance();
    ulvo->end();  // the speech module lost its last gesture
    EXPECT_FALSE(transcriber->is_running());
    // The stale mark went with it.
    EXPECT_EQ(view->updates, (Calls{"mark on", "mark off"}));
    // Stopping after the loop ended still takes the writer off the speech module.
    transcriber->stop_transcribe();
    EXPECT_FALSE(ulvo->has_writer());
    // A later speech module restarts the loop: nothing is typed.
    ulvo->start();
    hear_final("ONE");
    hear_final("TWO");
    EXPECT_EQ(typed(), "");
    // Switching on again restarts nothing new and types again.
    transcriber->start_transcribe();
    // Two opens in all: the one from ulvo->start() is reused by this start.
    EXPECT_EQ(audio_->opens(), 2);
    // Reconnecting drops the first phrase again, so SKIP is not typed.
    hear_final("SKIP");
    hear_final("YES");
    EXPECT_EQ(typed(), "YES\n");
    transcriber->close();
    hear_final("AFTER");
    EXPECT_EQ(typed(), "");
}

TEST_F(Dictation, AFailSafeErrorWhileTypingIsReportedAndRecognitionGoesOn) {
    platform::ScopedCornerFailSafe on(true);
    transcriber->start_transcribe();
    hear_final("SKIP");
    // With the pointer in a corner, typing HELLO trips the fail-safe. The error is printed to
    // stderr rather than stopping recognition.
    input->set_cursor({0, 0});
    ::testing::internal::CaptureStderr();
    hear_final("HELLO");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Fail-safe triggered by the pointer moving to a corner of the screen"),
              std::string::npos)
        << err;
    EXPECT_EQ(typed(), "");
    EXPECT_TRUE(AskUlvo::instance()->get_is_running());
    input->set_cursor({10, 10});
    hear_final("OK");
    EXPECT_EQ(typed(), "OK\n");
}

TEST_F(Dictation, WithoutASpeechModelStartPrintsOnceAndLeavesDictationOff) {
    // Every build fails as if the speech model folder were missing. The message parts are joined
    // in the printed line.
    AskUlvo::set_builder([]() -> std::shared_ptr<AskUlvo> {
        throw FileNotFoundError(std::vector<std::string>{
            "[Speech Module] ", "/data/ml_models/speech/en", " not found"});
    });
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(transcriber->start_transcribe());
    // The second start prints nothing more: the captured output holds the message once.
    EXPECT_NO_THROW(transcriber->start_transcribe());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Dictation unavailable: [Speech Module] /data/ml_models/speech/en not found\n");
    EXPECT_FALSE(transcriber->is_running());
    EXPECT_TRUE(view->updates.empty());
    transcriber->stop_transcribe();
    EXPECT_TRUE(view->updates.empty());
}

}  // namespace
}  // namespace vantor::transcription_test
