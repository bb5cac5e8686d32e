// The real audio path: PortAudio capturing from an ALSA device that plays a spoken phrase
// from a file, feeding the recogniser seam.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "speech_fakes.hpp"
#include "speech_module/ask_ulvo.hpp"
#include "speech_module/port_audio_input.hpp"
#include "speech_module/vosk_recogniser.hpp"

namespace vantor::alsa_file_microphone_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kBlockBytes = AskUlvo::kFramesPerBlock * 2;

bool has_program(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A temporary HOME whose .asoundrc makes the default capture device read 16 kHz mono s16le
// audio from a named pipe, which a feeder thread fills at the pace of a real microphone: the
// spoken phrase first, then silence. The pipe paces the device, so no block is lost to an
// audio stream that runs ahead.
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
        stop_feeding();
        if (fd_ >= 0) close(fd_);
        if (old_home_) setenv("HOME", old_home_->c_str(), 1);
        std::error_code ec;
        if (!home_.empty()) fs::remove_all(home_, ec);
    }

    void start_feeding() {
        feeder_ = std::thread([this] {
            write_all(speech_);
            const std::vector<std::byte> silence(kBlockBytes, std::byte{0});
            while (!stop_.load()) {
                write_all(silence);
                std::this_thread::sleep_for(100ms);
            }
        });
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
};

TEST_F(AlsaFileMicrophoneThreaded, BlocksOfTheDefaultDeviceReachTheRecogniserWholeAndInOrder) {
    auto audio = std::make_unique<PortAudioInput>();
    const int rate = audio->default_sample_rate();
    EXPECT_EQ(rate, 16000);
    auto recogniser = std::make_unique<testing::FakeRecogniser>();
    testing::FakeRecogniser* rec = recogniser.get();
    const std::size_t speech_blocks = speech_.size() / kBlockBytes;
    for (std::size_t i = 0; i < speech_blocks; ++i) rec->script_partial("click");
    AskUlvo ulvo(std::move(audio), std::move(recogniser), rate);

    start_feeding();
    ulvo.start();
    ASSERT_TRUE(rec->wait_accepted(speech_blocks + 1));
    EXPECT_TRUE(ulvo.get_is_running());
    EXPECT_EQ(ulvo.current_phrase(), "click");
    ulvo.end();
    EXPECT_FALSE(ulvo.get_is_running());
    EXPECT_EQ(ulvo.current_phrase(), "");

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
    AskUlvo ulvo(std::move(audio), VoskRecogniser::create(model, rate), rate);
    start_feeding();
    ulvo.start();
    std::string heard;
    for (int i = 0; i < 300 && heard.find("click") == std::string::npos; ++i) {
        std::this_thread::sleep_for(100ms);
        const std::string phrase = ulvo.current_phrase();
        if (!phrase.empty()) heard = phrase;
    }
    ulvo.end();
    EXPECT_NE(heard.find("click"), std::string::npos) << "last phrase: " << heard;
}

}  // namespace
}  // namespace vantor::alsa_file_microphone_test
