// The real audio path: PortAudio capturing from an ALSA device that plays a spoken phrase
// from a file, feeding the recogniser seam.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>

#include "speech_fakes.hpp"
#include "speech_module/ask_ulvo.hpp"
#include "speech_module/port_audio_input.hpp"
#include "speech_module/recogniser.hpp"
#include "speech_module/vosk_recogniser.hpp"

namespace vantor::alsa_file_microphone_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kBlockBytes = AskUlvo::kFramesPerBlock * 2;
// Blocks of silence the feeder keeps written beyond those the recogniser has taken: enough for
// the audio stream's own buffers, few enough that the loop's queue never overflows.
constexpr std::size_t kSilenceAhead = 4;

bool has_program(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The real recogniser, with every result it gives kept for the test and the blocks it took
// counted.
class HeardRecogniser : public Recogniser {
  public:
    explicit HeardRecogniser(std::unique_ptr<Recogniser> inner) : inner_(std::move(inner)) {}

    bool accept_waveform(std::span<const std::byte> audio) override {
        const bool final_result = inner_->accept_waveform(audio);
        std::lock_guard lock(mutex_);
        ++taken_;
        return final_result;
    }
    std::string result() override { return keep(inner_->result()); }
    std::string partial_result() override { return keep(inner_->partial_result()); }
    void reset() override { inner_->reset(); }

    std::size_t taken() {
        std::lock_guard lock(mutex_);
        return taken_;
    }
    // Waits until a result holds `text`; false when none did within `limit`.
    bool wait_for_text(const std::string& text, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit,
                                 [&] { return texts_.find(text) != std::string::npos; });
    }
    // Every result so far, one a line.
    std::string texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }

  private:
    std::string keep(std::string json) {
        {
            std::lock_guard lock(mutex_);
            texts_ += json + "\n";
        }
        changed_.notify_all();
        return json;
    }

    std::unique_ptr<Recogniser> inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t taken_ = 0;  // guarded by mutex_
    std::string texts_;      // guarded by mutex_
};

// A temporary HOME whose .asoundrc makes the default capture device read 16 kHz mono s16le
// audio from a named pipe, which a feeder thread fills: the spoken phrase first, then silence at
// the pace of the recognition loop. The pipe paces the device, so no block is lost to an audio
// stream that runs ahead, and however slow the loop is, its queue never has to drop a block.
class AlsaFileMicrophoneThreaded : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!has_program("espeak-ng") || !has_program("sox")) {
            GTEST_SKIP() << "espeak-ng and sox are needed to make the test audio";
        }
        std::random_device rd;
        home_ = fs::temp_directory_path() / ("vantor-alsa-" + std::to_string(rd()));
        fs::create_directories(home_);
        const fs::path wav = home_ / "say.wav";
        const fs::path raw = home_ / "say.raw";
        const std::string make =
            "espeak-ng -w '" + wav.string() + "' 'click the left button' && sox '" + wav.string() +
            "' -r 16000 -c 1 -b 16 -e signed-integer -t raw '" + raw.string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        std::ifstream in(raw, std::ios::binary);
        for (auto it = std::istreambuf_iterator<char>(in); it != std::istreambuf_iterator<char>();
             ++it) {
            speech_.push_back(std::byte(static_cast<unsigned char>(*it)));
        }
        ASSERT_GT(speech_.size(), kBlockBytes);
        speech_.resize((speech_.size() + kBlockBytes - 1) / kBlockBytes * kBlockBytes);
        ASSERT_LE(
            speech_blocks() + kSilenceAhead,
            static_cast<std::size_t>(AskUlvo::kMaxQueuedSeconds * 16000 / AskUlvo::kFramesPerBlock))
            << "the phrase and the silence ahead of the loop must fit its queue";

        const fs::path fifo = home_ / "mic.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Read-write keeps the pipe open across the device's opens and closes, never blocks.
        fd_ = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd_, 0);
        std::ofstream(home_ / ".asoundrc") << "pcm.vantor_file_mic {\n"
                                              "    type file\n"
                                              "    slave.pcm \"null\"\n"
                                              "    file \"/dev/null\"\n"
                                              "    infile \""
                                           << fifo.string()
                                           << "\"\n"
                                              "    format \"raw\"\n"
                                              "}\n"
                                              "pcm.!default {\n"
                                              "    type plug\n"
                                              "    slave { pcm \"vantor_file_mic\" rate 16000 "
                                              "format S16_LE channels 1 }\n"
                                              "}\n"
                                              // Sound servers stay out of the device probe.
                                              "pcm.!pulse { type null }\n"
                                              "pcm.!jack { type null }\n";
        const char* old_home = std::getenv("HOME");
        if (old_home) old_home_ = old_home;
        setenv("HOME", home_.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
    }

    void TearDown() override {
        if (ulvo_) end_listening();
        ulvo_.reset();
        stop_feeding();
        if (fd_ >= 0) close(fd_);
        if (old_home_) setenv("HOME", old_home_->c_str(), 1);
        std::error_code ec;
        if (!home_.empty()) fs::remove_all(home_, ec);
    }

    std::size_t speech_blocks() const { return speech_.size() / kBlockBytes; }

    // Writes the phrase, then silence: while the loop listens, a block whenever the recogniser
    // has taken all but kSilenceAhead of the blocks written (`taken` counts those it took).
    void start_feeding(std::function<std::size_t()> taken) {
        feeder_ = std::thread([this, taken = std::move(taken)] {
            write_all(speech_);
            std::size_t written = speech_blocks();
            const std::vector<std::byte> silence(kBlockBytes, std::byte{0});
            while (!stop_.load()) {
                if (!paced_.load() || taken() + kSilenceAhead > written) {
                    write_all(silence);
                    ++written;
                } else {
                    std::this_thread::sleep_for(5ms);
                }
            }
        });
    }
    // Ends the loop under test. Its audio stream closes with it, and a closing stream may be
    // waiting on the pipe: from now on silence goes in as fast as the pipe takes it.
    void end_listening() {
        paced_ = false;
        ulvo_->end();
    }
    void stop_feeding() {
        stop_ = true;
        if (feeder_.joinable()) feeder_.join();
    }
    void write_all(const std::vector<std::byte>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size() && !stop_.load()) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else {
                std::this_thread::sleep_for(5ms);
            }
        }
    }

    fs::path home_;
    std::optional<std::string> old_home_;
    int fd_ = -1;
    std::vector<std::byte> speech_;
    std::thread feeder_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paced_{true};
    // Made by the test; ended before the feeder stops.
    std::unique_ptr<AskUlvo> ulvo_;
};

TEST_F(AlsaFileMicrophoneThreaded, BlocksOfTheDefaultDeviceReachTheRecogniserWholeAndInOrder) {
    auto audio = std::make_unique<PortAudioInput>();
    const int rate = audio->default_sample_rate();
    EXPECT_EQ(rate, 16000);
    auto recogniser = std::make_unique<testing::FakeRecogniser>();
    testing::FakeRecogniser* rec = recogniser.get();
    for (std::size_t i = 0; i < speech_blocks(); ++i) rec->script_partial("click");
    ulvo_ = std::make_unique<AskUlvo>(std::move(audio), std::move(recogniser), rate);

    start_feeding([rec] { return rec->accepted(); });
    ulvo_->start();
    ASSERT_TRUE(rec->wait_accepted(speech_blocks() + 1));
    EXPECT_TRUE(ulvo_->get_is_running());
    EXPECT_EQ(ulvo_->current_phrase(), "click");
    end_listening();
    EXPECT_FALSE(ulvo_->get_is_running());
    EXPECT_EQ(ulvo_->current_phrase(), "");

    const auto blocks = rec->blocks();
    std::vector<std::byte> heard;
    for (const auto& b : blocks) {
        EXPECT_EQ(b.size(), kBlockBytes);
        heard.insert(heard.end(), b.begin(), b.end());
    }
    ASSERT_GE(heard.size(), speech_.size());
    EXPECT_TRUE(std::equal(speech_.begin(), speech_.end(), heard.begin()))
        << "the captured audio differs from the file";
}

TEST_F(AlsaFileMicrophoneThreaded, TheUsersSpeechModelHearsTheSpokenPhrase) {
    std::error_code ec;
    const fs::path model = speech_model_path();
    if (!fs::exists(model, ec)) {
        GTEST_SKIP() << "no speech model at " << model << " (the user supplies it)";
    }
    auto audio = std::make_unique<PortAudioInput>();
    const int rate = audio->default_sample_rate();
    auto recogniser = std::make_unique<HeardRecogniser>(VoskRecogniser::create(model, rate));
    HeardRecogniser* heard = recogniser.get();
    ulvo_ = std::make_unique<AskUlvo>(std::move(audio), std::move(recogniser), rate);
    start_feeding([heard] { return heard->taken(); });
    ulvo_->start();
    // Every result is kept: the phrase the loop shows changes with each block.
    const bool found = heard->wait_for_text("click", std::chrono::minutes(2));
    end_listening();
    EXPECT_TRUE(found) << "heard: " << heard->texts();
}

}  // namespace
}  // namespace vantor::alsa_file_microphone_test
