// The recognition loop with a scripted microphone and recogniser.
#include "speech_module/ask_ulvo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/errors.hpp"
#include "speech_fakes.hpp"

namespace vantor::ask_ulvo_test {
namespace {

using namespace std::chrono_literals;
using testing::FakeAudioInput;
using testing::FakeRecogniser;
using testing::RecordingWriter;
using Texts = std::vector<std::string>;

// Polls up to 1000 times with 10 ms sleeps, about ten seconds, then checks once more after the
// last sleep. A condition that turns true during that final sleep therefore still counts.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// Raw pointers to the fakes are taken before ownership moves into AskUlvo. They stay valid for as
// long as ulvo_ lives, which is the whole test.
class AskUlvoThreaded : public ::testing::Test {
  protected:
    AskUlvoThreaded() {
        auto audio = std::make_unique<FakeAudioInput>();
        auto rec = std::make_unique<FakeRecogniser>();
        audio_ = audio.get();
        rec_ = rec.get();
        ulvo_ = std::make_unique<AskUlvo>(std::move(audio), std::move(rec), 16000);
    }

    // The loop opens the stream on its own thread. Without this wait, a deliver() that comes too
    // early returns false because no callback is stored yet.
    void start() {
        ulvo_->start();
        ASSERT_TRUE(audio_->wait_open());
    }
    // Delivers one block and waits until the loop has taken it.
    void step(AudioInputStatus status = {}) {
        // The count is read before delivering, so the wait below is for this block and not for one
        // taken earlier.
        const auto n = rec_->accepted();
        ASSERT_TRUE(audio_->deliver(0, status));
        ASSERT_TRUE(rec_->wait_accepted(n + 1));
    }
    // Steps are sequential: once an unscripted block is taken, every earlier step is complete.
    void settle() { step(); }
    // The step is scripted before its block is delivered, because the recogniser takes the next
    // scripted step only when a block arrives.
    void say_final(const std::string& text) {
        rec_->script_final(text);
        step();
    }

    FakeAudioInput* audio_;
    FakeRecogniser* rec_;
    std::unique_ptr<AskUlvo> ulvo_;
};

// Each block holds 8000 int16 samples, so the recogniser records 8000 × 2 = 16000 bytes per block.
TEST_F(AskUlvoThreaded, RunsAtTheStreamRateInBlocksOfEightThousandFrames) {
    EXPECT_FALSE(ulvo_->get_is_running());
    ulvo_->start();
    EXPECT_TRUE(ulvo_->get_is_running());
    ulvo_->start();  // a second start while running is ignored
    ASSERT_TRUE(audio_->wait_open());
    step();
    EXPECT_EQ(audio_->opens(), 1);
    EXPECT_EQ(audio_->opened_rate(), 16000);
    EXPECT_EQ(audio_->opened_frames(), 8000u);
    EXPECT_EQ(rec_->blocks().at(0).size(), 16000u);
    ulvo_->end();
    EXPECT_FALSE(ulvo_->get_is_running());
    EXPECT_EQ(audio_->closes(), 1);
}

TEST_F(AskUlvoThreaded, WriterSkipsTheFirstFinalTextAfterConnecting) {
    start();
    RecordingWriter w1;
    ulvo_->connect_to_writer(w1.writer());

    // The phrase is checked only after settle(), because the step that takes a block may still be
    // setting it when wait_accepted returns.
    rec_->script_partial("hel");
    step();
    settle();
    EXPECT_EQ(ulvo_->current_phrase(), "hel");

    say_final("");  // an empty final text leaves the skip armed
    settle();
    EXPECT_EQ(ulvo_->current_phrase(), "");

    say_final("hello");  // skipped
    // This partial follows the skipped final and must not reach the writer. Only the next final,
    // "world", is written, and it also becomes the current phrase.
    rec_->script_partial("partials are never written");
    step();
    say_final("world");
    settle();
    EXPECT_EQ(w1.texts(), Texts{"world"});
    EXPECT_EQ(ulvo_->current_phrase(), "world");

    // A second writer replacing a connected one gets the very next final text.
    RecordingWriter w2;
    // Replacing a writer that is connected does not re-arm the skip, so "second" goes straight to
    // w2 and w1 gets nothing more.
    ulvo_->connect_to_writer(w2.writer());
    say_final("second");
    settle();
    EXPECT_EQ(w2.texts(), Texts{"second"});
    EXPECT_EQ(w1.texts(), Texts{"world"});

    // After a disconnection the skip applies again.
    ulvo_->disconnect_from_writer();
    // With no writer connected this final text goes nowhere. Connecting w3 arms the skip again, so
    // "third" is dropped and only "fourth" arrives.
    say_final("nobody listens");
    settle();
    RecordingWriter w3;
    ulvo_->connect_to_writer(w3.writer());
    say_final("third");
    say_final("fourth");
    settle();
    EXPECT_EQ(w3.texts(), Texts{"fourth"});
    EXPECT_EQ(w2.texts(), Texts{"second"});
}

// Ending the loop resets the recogniser once and starting it resets it once more. The skip was
// already used up by "skipped", so after the restart "after the pause" reaches the same writer
// directly.
TEST_F(AskUlvoThreaded, EndClearsStaleSpeechButKeepsTheWriter) {
    start();
    RecordingWriter w;
    ulvo_->connect_to_writer(w.writer());
    say_final("skipped");
    rec_->script_partial("go");
    step();
    settle();
    EXPECT_EQ(ulvo_->current_phrase(), "go");
    const int resets_while_running = rec_->resets();

    ulvo_->end();
    EXPECT_FALSE(ulvo_->get_is_running());
    EXPECT_EQ(ulvo_->current_phrase(), "");  // a new module must not fire the old phrase
    EXPECT_EQ(rec_->resets(), resets_while_running + 1);
    EXPECT_EQ(audio_->closes(), 1);

    start();
    EXPECT_EQ(rec_->resets(), resets_while_running + 2);
    say_final("after the pause");
    settle();
    EXPECT_EQ(w.texts(), Texts{"after the pause"});
}

// hold() keeps block 1 inside accept_waveform while blocks 2 and 3 queue up behind it. end() runs
// on its own thread because it waits for that step to finish. The running flag drops before
// release(). After the join, accepted stays 1, so the queued blocks were never recognised, and the
// partial "under way" is cleared.
TEST_F(AskUlvoThreaded, EndFinishesTheStepUnderWayAndDropsTheBlocksLeftOver) {
    start();
    rec_->hold();
    rec_->script_partial("under way");
    ASSERT_TRUE(audio_->deliver(1));
    ASSERT_TRUE(rec_->wait_accepted(1));
    ASSERT_TRUE(audio_->deliver(2));  // queued behind the step under way
    ASSERT_TRUE(audio_->deliver(3));
    std::thread ender([&] { ulvo_->end(); });
    EXPECT_TRUE(eventually([&] { return !ulvo_->get_is_running(); }));
    rec_->release();
    ender.join();
    EXPECT_EQ(ulvo_->current_phrase(), "");
    EXPECT_EQ(rec_->accepted(), 1u);

    start();
    step();
    const auto blocks = rec_->blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The new loop starts from fresh audio: the block it took is the new one (all zeros),
    // not the stale ones (samples 2 and 3).
    EXPECT_EQ(blocks[1][0], std::byte{0});
}

// The fake counts a failed open too, so after the retry opens() is 2. The error text is the fake's
// exception message, and it is found on stderr.
TEST_F(AskUlvoThreaded, AStreamThatWillNotOpenEndsTheLoopAndCanBeRetried) {
    audio_->set_fail_open(true);
    ::testing::internal::CaptureStderr();
    ulvo_->start();
    EXPECT_TRUE(eventually([&] { return !ulvo_->get_is_running(); }));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Cannot open the audio input stream: busy"), std::string::npos) << err;

    audio_->set_fail_open(false);
    start();
    EXPECT_TRUE(ulvo_->get_is_running());
    EXPECT_EQ(audio_->opens(), 2);
    say_final("back");
    settle();
    EXPECT_EQ(ulvo_->current_phrase(), "back");
}

// set_broken only makes is_active() report false. The loop must notice this by itself, then end
// and close the stream.
TEST_F(AskUlvoThreaded, AStreamThatBreaksEndsTheLoop) {
    start();
    ::testing::internal::CaptureStderr();
    audio_->set_broken(true);
    EXPECT_TRUE(eventually([&] { return !ulvo_->get_is_running(); }));
    EXPECT_TRUE(audio_->wait_closed());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the audio input stream stopped"), std::string::npos) << err;
}

// "armed" uses up the skip. After that, a writer that throws, a block the recogniser rejects and
// four malformed results are each reported, and the loop keeps running. Only "still here" is
// written. The Step fields are final_result, json, text and reject.
TEST_F(AskUlvoThreaded, AFailedStepIsReportedAndTheLoopGoesOn) {
    start();
    RecordingWriter w;
    ulvo_->connect_to_writer(w.writer());
    say_final("armed");
    ::testing::internal::CaptureStderr();
    say_final("boom");                             // the writer throws
    rec_->script({true, "", std::nullopt, true});  // the recogniser rejects the block
    step();
    for (const char* bad :
         {"[]", "not json", R"({"text": "a", "partial": "b"})", R"({"text": 3})"}) {
        rec_->script({true, bad, std::nullopt, false});
        step();
    }
    say_final("still here");
    settle();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ulvo_->get_is_running());
    EXPECT_EQ(w.texts(), Texts{"still here"});
    EXPECT_NE(err.find("keyboard unavailable"), std::string::npos) << err;
    EXPECT_NE(err.find("rejected an audio block"), std::string::npos) << err;
    EXPECT_NE(err.find("unexpected recogniser result: []"), std::string::npos) << err;
}

// The overflow status yields exactly one stderr line, and the block that carried it is still
// recognised.
TEST_F(AskUlvoThreaded, AnInputOverflowIsReportedAndTheBlockStillRecognised) {
    start();
    ::testing::internal::CaptureStderr();
    rec_->script_partial("heard");
    AudioInputStatus overflow;
    overflow.input_overflow = true;
    step(overflow);
    settle();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Audio input: input overflow\n");
    EXPECT_EQ(ulvo_->current_phrase(), "heard");
}

// deliver() may return false while the stream is closed between end and start, and that result is
// ignored here. The open after the last start happens on the loop thread, so the final balance of
// one open stream is polled for.
TEST_F(AskUlvoThreaded, EndAndStartFromAnotherThreadNeverRunTwoLoops) {
    start();
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) {
            ulvo_->end();
            ulvo_->start();
        }
    });
    for (int i = 0; i < 20; ++i) audio_->deliver();
    other.join();
    EXPECT_TRUE(ulvo_->get_is_running());
    EXPECT_TRUE(eventually([&] { return audio_->opens() - audio_->closes() == 1; }));
    ulvo_->end();
    EXPECT_EQ(audio_->opens(), audio_->closes());
}

// The first build throws and instance() passes the error on. The second call builds again and the
// third returns the cached instance, so builds is 2. The builder is cleared at the end because its
// lambda refers to this test's locals.
TEST(AskUlvoInstance, OneRecogniserPerProcessAndAFailedBuildIsRetried) {
    int builds = 0;
    bool fail = true;
    AskUlvo::set_builder([&] {
        ++builds;
        if (fail) throw RuntimeError("No default audio input device");
        return std::make_shared<AskUlvo>(std::make_unique<FakeAudioInput>(),
                                         std::make_unique<FakeRecogniser>(), 44100);
    });
    EXPECT_THROW(AskUlvo::instance(), RuntimeError);
    fail = false;
    const auto a = AskUlvo::instance();
    const auto b = AskUlvo::instance();
    EXPECT_EQ(a, b);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(a->samplerate(), 44100);
    AskUlvo::set_builder(nullptr);
}

// A null audio input and a sample rate of 0 are both rejected with ValueError.
TEST(AskUlvoInstance, RejectsMissingPartsAndBadRates) {
    EXPECT_THROW(AskUlvo(nullptr, std::make_unique<FakeRecogniser>(), 16000), ValueError);
    EXPECT_THROW(AskUlvo(std::make_unique<FakeAudioInput>(), std::make_unique<FakeRecogniser>(), 0),
                 ValueError);
}

}  // namespace
}  // namespace vantor::ask_ulvo_test
