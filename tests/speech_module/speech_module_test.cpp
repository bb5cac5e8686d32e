// The speech modality in the gesture engine, over a recogniser fed by a scripted microphone.
#include "speech_module/speech_module.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/errors.hpp"
#include "core/model.hpp"
#include "data_path.hpp"
#include "gesture_event_handlers/gesture_event_handlers.hpp"
#include "gesture_events/speech_event.hpp"
#include "platform/recording/recording_input.hpp"
#include "speech_fakes.hpp"
#include "tools/config.hpp"

namespace vantor::speech_module_test {
namespace {

namespace fs = std::filesystem;
using testing::FakeAudioInput;
using testing::FakeRecogniser;
using Names = std::vector<std::string>;

// A data folder with a speech model folder, and a process recogniser built from fakes.
class SpeechModuleThreaded : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("vantor-speech-module-" + std::to_string(rd()));
        fs::create_directories(dir_ / "ml_models" / "speech" / "en-us");
        std::ofstream(dir_ / "config.json") << R"({"modules": {"speech": {"language": "en-us"}}})";
        set_data_path(dir_);
        Config::instance().reload();
        AskUlvo::set_builder([this] {
            auto audio = std::make_unique<FakeAudioInput>();
            auto rec = std::make_unique<FakeRecogniser>();
            audio_ = audio.get();
            rec_ = rec.get();
            return std::make_shared<AskUlvo>(std::move(audio), std::move(rec), 16000);
        });
    }
    void TearDown() override {
        AskUlvo::set_builder(nullptr);
        set_data_path({});
        Config::instance().reload();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The recogniser's phrase becomes `text` (through one recognised block).
    void hear(const std::string& text) {
        ASSERT_TRUE(audio_->wait_open());
        rec_->script_partial(text);
        const auto n = rec_->accepted();
        ASSERT_TRUE(audio_->deliver());
        ASSERT_TRUE(rec_->wait_accepted(n + 1));
        // The next block proves the previous step has set the phrase.
        ASSERT_TRUE(audio_->deliver());
        ASSERT_TRUE(rec_->wait_accepted(n + 2));
        ASSERT_EQ(AskUlvo::instance()->current_phrase(), text);
    }

    // One frame as the model runs it: new gestures join, every active gesture is updated and
    // those that no longer hold leave. Returns the names of the gestures made in this frame.
    Names frame(Module& module) {
        RawData rd;
        cv::Mat image;
        Names made;
        for (const auto& g : module.update_and_get_activated_gestures(rd, image)) {
            made.push_back(g->get_name());
            active_.insert(g);
        }
        std::sort(made.begin(), made.end());
        for (auto it = active_.begin(); it != active_.end();) {
            it = (*it)->update() ? std::next(it) : active_.erase(it);
        }
        return made;
    }

    fs::path dir_;
    FakeAudioInput* audio_ = nullptr;
    FakeRecogniser* rec_ = nullptr;
    GestureSet active_;
};

TEST_F(SpeechModuleThreaded, APhraseThatStaysYieldsOneGestureActiveForOneFrame) {
    SpeechModule module;
    module.add_gesture("click_g", {{"click", true}});
    EXPECT_EQ(frame(module), Names{});  // nothing heard yet
    hear("click");
    EXPECT_EQ(frame(module), Names{"click_g"});
    EXPECT_EQ(active_.size(), 1u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(frame(module), Names{});
        EXPECT_TRUE(active_.empty());
    }
}

TEST_F(SpeechModuleThreaded, AGrowingPhraseFiresEachNewLongestCommandOnce) {
    SpeechModule module;
    module.add_gesture("click_g", {{"click", true}});
    module.add_gesture("double_g", {{"double click", true}});
    frame(module);
    hear("click");
    EXPECT_EQ(frame(module), Names{"click_g"});
    hear("click double click");
    EXPECT_EQ(frame(module), Names{"double_g"});
    hear("click double click and click");  // the same longest command: nothing new
    EXPECT_EQ(frame(module), Names{});
    hear("done");
    EXPECT_EQ(frame(module), Names{});
    hear("click");  // matched again after a frame without it
    EXPECT_EQ(frame(module), Names{"click_g"});
}

TEST_F(SpeechModuleThreaded, GesturesNeedingAFalseOrTwoTrueCommandsNeverHold) {
    SpeechModule module;
    module.add_gesture("not_click", {{"click", false}});
    module.add_gesture("both", {{"click", true}, {"stop", true}});
    frame(module);
    for (const char* text : {"", "click", "stop", "click stop", "stop click", "other"}) {
        hear(text);
        EXPECT_EQ(frame(module), Names{}) << text;
    }
}

TEST_F(SpeechModuleThreaded, AModuleJoiningARunningRecogniserUsesItsPhraseAtOnce) {
    auto ulvo = AskUlvo::instance();  // dictation started it first
    ulvo->start();
    hear("click here");
    SpeechModule module;
    EXPECT_EQ(audio_->opens(), 1);  // not started again
    EXPECT_EQ(SpeechLandmarkDetector::ask_ulvo(), ulvo);
    module.add_gesture("click_g", {{"click", true}});
    EXPECT_EQ(frame(module), Names{"click_g"});
}

TEST_F(SpeechModuleThreaded, LosingTheLastGestureEndsRecognitionAndDictation) {
    SpeechModule module;
    auto ulvo = SpeechLandmarkDetector::ask_ulvo();
    ASSERT_TRUE(ulvo);
    EXPECT_TRUE(ulvo->get_is_running());
    testing::RecordingWriter writer;
    ulvo->connect_to_writer(writer.writer());
    module.add_gesture("click_g", {{"click", true}});
    module.add_gesture("stop_g", {{"stop", true}});
    hear("click");
    EXPECT_EQ(frame(module), Names{"click_g"});

    module.remove_gesture("click_g");
    EXPECT_TRUE(ulvo->get_is_running());
    module.remove_gesture("stop_g");
    EXPECT_FALSE(ulvo->get_is_running());
    EXPECT_EQ(ulvo->current_phrase(), "");  // nothing stale for the next module
    EXPECT_EQ(audio_->closes(), 1);

    // Reset with a recogniser that is not running leaves it alone; a new module restarts it
    // and its first frame sees no old command.
    module.reset();
    EXPECT_EQ(audio_->closes(), 1);
    SpeechModule again;
    EXPECT_TRUE(ulvo->get_is_running());
    again.add_gesture("click_g", {{"click", true}});
    EXPECT_EQ(frame(again), Names{});
    // The writer went with the reset: a final text reaches nobody.
    ASSERT_TRUE(audio_->wait_open());
    const auto n = rec_->accepted();
    rec_->script_final("armed");
    rec_->script_final("typed");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(audio_->deliver());
    ASSERT_TRUE(rec_->wait_accepted(n + 3));
    EXPECT_EQ(ulvo->current_phrase(), "typed");
    EXPECT_TRUE(writer.texts().empty());
}

TEST_F(SpeechModuleThreaded, TheSetUpChecksTheModelFolderAndRetriesAfterAFailure) {
    // The type is process-wide: only a process that has not set it up can see the failure.
    if (SpeechModule::module_type().is_pre_initialized()) {
        GTEST_SKIP() << "the speech module type was set up earlier in this process";
    }
    fs::remove_all(dir_ / "ml_models");
    const std::string expected =
        "[Speech Module] " + (dir_ / "ml_models" / "speech" / "en-us").string() + " not found";
    try {
        SpeechModule module;
        FAIL() << "no error";
    } catch (const FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_FALSE(SpeechModule::module_type().is_pre_initialized());
    EXPECT_EQ(audio_, nullptr);  // no recogniser was built
    fs::create_directories(dir_ / "ml_models" / "speech" / "en-us");
    SpeechModule module;
    EXPECT_TRUE(SpeechModule::module_type().is_pre_initialized());
}

TEST_F(SpeechModuleThreaded, TheDetectorAddsThePhraseAsTheOnlySpeechLandmark) {
    SpeechLandmarkDetector detector;
    hear("open the menu");
    RawData rd;
    cv::Mat image;
    detector.get_raw_data(rd, image);
    const auto data = rd.get_data("speech");
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), 1u);
    EXPECT_EQ(data->begin()->first, "open the menu");
    EXPECT_EQ(data->begin()->second, std::nullopt);
}

// The speech event through the model, over the recogniser thread, into the real key output on
// the recording backend: one call per recognition, the keys of "hotkey_combo" as its arguments;
// two events on one phrase both fire.
TEST_F(SpeechModuleThreaded, ASpeechEventFiresOncePerRecognition) {
    auto system = std::make_shared<platform::RecordingInput>();
    system->set_cursor({500, 400});  // away from the corners that stop the key output
    auto handlers =
        std::make_shared<GestureEventHandlers>([](std::optional<std::string>) {}, nullptr, system);
    Model model;
    auto module = std::make_shared<SpeechModule>();
    model.add_module("speech", module);
    model.add_gesture("speech", "copy that", {{"copy that", true}});
    std::vector<ValueList> calls;
    const auto make = [&](std::optional<std::vector<std::string>> combo, TriggerFn fn) {
        auto event = std::make_shared<SpeechEvent>("copy that", std::move(combo));
        event->set_trigger_functions({{"copy that", std::move(fn)}});
        event->set_bodypart_names({{"speech", "speech"}});
        return event;
    };
    model.switch_events(
        {}, {{"keys", make(std::vector<std::string>{"ctrl", "c"},
                           handlers->get_handler_func("Keyboard", "hotkey_combination"))},
             {"plain",
              make(std::nullopt, [&calls](const ValueList& args) { calls.push_back(args); })}});
    const auto copies = [&] {
        const auto log = system->calls();
        return std::count(log.begin(), log.end(), "shortcut 0x43 down");
    };
    const cv::Mat image(4, 4, CV_8UC3);
    model.process_frame(image);
    EXPECT_TRUE(calls.empty());
    hear("copy that");
    for (int i = 0; i < 5; ++i) model.process_frame(image);
    EXPECT_EQ(calls, std::vector<ValueList>{ValueList{}});
    EXPECT_EQ(copies(), 1);
    hear("something else");
    model.process_frame(image);
    hear("copy that");
    model.process_frame(image);
    model.process_frame(image);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(copies(), 2);
    model.switch_events({"keys", "plain"}, {});
    handlers->close();
    EXPECT_TRUE(system->held().empty());
}

}  // namespace
}  // namespace vantor::speech_module_test
