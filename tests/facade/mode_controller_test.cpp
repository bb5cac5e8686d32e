// Modes switch between frames, only where they differ; the current mode is remembered on disk
// unless it is an idle one; a failed switch fails once.
#include "mode_controller.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/errors.hpp"
#include "mode_data.hpp"
#include "platform/recording/recording_input.hpp"
#include "tools/config.hpp"

namespace vantor::mode_controller_test {
namespace {

using Names = std::unordered_set<std::string>;

// Fixture: the mode data is written in the constructor body, after data_ exists and before any
// controller reads it; hand_ stands in for "hand" with one "Right" hand, and each controller made
// shares the model, view and input.
class ModeControllerTest : public ::testing::Test {
  protected:
    ModeControllerTest() { testing::write_mode_data(data_); }

    // The controller loads the current mode when it is made: the first test sees the events of
    // "work" in the model, and "work" shown once, before any frame runs.
    std::unique_ptr<ModeController> make_controller() {
        return std::make_unique<ModeController>(model_, view_, system_);
    }
    // Pending changes are applied before the frame is processed, so a request made during one
    // frame takes effect at the start of the next.
    void frame(ModeController& controller) {
        controller.change_mode_if_needed();
        model_->process_frame(cv::Mat(4, 4, CV_8UC3));
    }
    // The file is read anew on each call, so this shows what is on disk now, not the controller's
    // copy.
    std::string saved_mode() {
        return testing::read_data_file(data_, "mode_controller.json")["current_mode"]
            .get<std::string>();
    }

    testing::TempDataDir data_;
    testing::ScopedFakeModule hand_;
    std::shared_ptr<Model> model_ = std::make_shared<Model>();
    std::shared_ptr<testing::RecordingHandlerView> view_ =
        std::make_shared<testing::RecordingHandlerView>();
    std::shared_ptr<platform::RecordingInput> system_ =
        std::make_shared<platform::RecordingInput>();
};

TEST_F(ModeControllerTest, LoadsAndShowsTheCurrentModeAndOnlyTheLastRequestCounts) {
    auto controller = make_controller();
    EXPECT_EQ(model_->get_event_names(), (Names{"point", "click", "switch"}));
    EXPECT_EQ(view_->mode_names(), (std::vector<std::string>{"work"}));

    // Nothing pending: nothing changes, nothing is written.
    const auto before = std::filesystem::last_write_time(data_.path() / "mode_controller.json");
    frame(*controller);
    frame(*controller);
    EXPECT_EQ(std::filesystem::last_write_time(data_.path() / "mode_controller.json"), before);

    controller->set_next_mode("empty");
    // Only the later request is kept: "empty" is never applied, which the mode names checked at
    // the end also show.
    controller->set_next_mode("007");
    frame(*controller);
    EXPECT_EQ(controller->get_current_mode(), "007");
    EXPECT_EQ(model_->get_event_names(), (Names{"point"}));

    // A request for the current mode cancels the pending one.
    controller->set_next_mode("empty");
    // The current mode is "007" here, so asking for it drops the pending "empty" and no switch is
    // shown.
    controller->set_next_mode("007");
    frame(*controller);
    EXPECT_EQ(controller->get_current_mode(), "007");

    // Two requests for the next mode before a frame advance one step, from the current mode.
    controller->set_next_mode();
    // Both requests resolve against "007", whose successor is "work"; a second step would have
    // gone on to "idle".
    controller->set_next_mode();
    frame(*controller);
    EXPECT_EQ(controller->get_current_mode(), "work");
    EXPECT_EQ(view_->mode_names(), (std::vector<std::string>{"work", "007", "work"}));
}

TEST_F(ModeControllerTest, SavesOnlyTheCurrentModeKeyOnTheFileAsItIsOnDisk) {
    auto controller = make_controller();
    // A host saves its own change meanwhile; the controller's older copy must not undo it.
    auto on_disk = testing::read_data_file(data_, "mode_controller.json");
    on_disk["modes"]["hosts_mode"] = nlohmann::ordered_json::array();
    // Written after the controller has read the file, so the key survives only if a save rereads
    // the file.
    testing::write_data_file(data_, "mode_controller.json", on_disk);

    struct Case {
        const char* mode;
        const char* saved;
    };
    // The cases run in order on one controller, so each expected saved value follows from the ones
    // before: after "idle" the file still holds the "work" of the start.
    const Case cases[] = {
        {"idle", "work"},            // contains "idle": applied, not saved
        {"Idle_caps", "Idle_caps"},  // the test is case-sensitive
        {"007", "007"},              // saved as text, not read as a number
        {"empty", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        controller->set_next_mode(c.mode);
        frame(*controller);
        EXPECT_EQ(controller->get_current_mode(), c.mode);
        EXPECT_EQ(saved_mode(), c.saved);
    }
    const auto after = testing::read_data_file(data_, "mode_controller.json");
    EXPECT_TRUE(after["current_mode"].is_string());
    EXPECT_TRUE(after["modes"].contains("hosts_mode"));
    // A new ModeEditor reads the file and sees the last mode saved.
    EXPECT_EQ(ModeEditor().get_data("current_mode"), "empty");
}

TEST_F(ModeControllerTest, AnUnknownModeFailsOnceNamingItAndChangesNothing) {
    auto controller = make_controller();
    controller->set_next_mode("nowhere");
    try {
        frame(*controller);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_NE(describe_exception(e).find("nowhere"), std::string::npos)
            << describe_exception(e);
    }
    // The failed request is dropped rather than kept pending, so the next frame runs without
    // error.
    EXPECT_NO_THROW(frame(*controller));
    EXPECT_EQ(controller->get_current_mode(), "work");
    EXPECT_EQ(model_->get_event_names(), (Names{"point", "click", "switch"}));
    EXPECT_EQ(saved_mode(), "work");
}

// The "broken" event has a type that no code knows and is added to "idle", so switching there
// fails while the pinch holds the left button.
TEST_F(ModeControllerTest, AFailedSwitchReleasesHeldInputAndIsNotRetried) {
    auto events = testing::read_data_file(data_, "events.json");
    events["broken"] = testing::hand_event("NoSuchEvent", nlohmann::ordered_json::object(),
                                           nlohmann::ordered_json::object());
    testing::write_data_file(data_, "events.json", events);
    auto modes = testing::read_data_file(data_, "mode_controller.json");
    modes["modes"]["idle"] = {"switch", "broken"};
    testing::write_data_file(data_, "mode_controller.json", modes);

    auto controller = make_controller();
    hand_.script().set("Right", "index_pinched", true);
    frame(*controller);
    ASSERT_EQ(system_->held(), (std::vector<std::string>{"button left"}));
    controller->set_next_mode("idle");
    try {
        frame(*controller);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_NE(describe_exception(e).find("idle"), std::string::npos);
        EXPECT_NE(describe_exception(e).find("NoSuchEvent"), std::string::npos);
    }
    EXPECT_TRUE(system_->held().empty());
    // The switch fails as a whole: the mode stays "work", with all three of its events.
    EXPECT_EQ(controller->get_current_mode(), "work");
    EXPECT_EQ(model_->get_event_names(), (Names{"point", "click", "switch"}));
    EXPECT_NO_THROW(frame(*controller));
}

// The fist fires "switch", whose click trigger asks for the successor of "work", which is "idle";
// "switch" belongs to both modes, so it is the one event kept.
TEST_F(ModeControllerTest, AGestureRequestsTheNextModeAndSharedEventsStay) {
    auto controller = make_controller();
    hand_.script().set("Right", "hand_closed", true);
    frame(*controller);  // the fist asks for the next mode
    frame(*controller);  // which this frame applies
    EXPECT_EQ(controller->get_current_mode(), "idle");
    EXPECT_EQ(model_->get_event_names(), (Names{"switch"}));
    EXPECT_EQ(hand_.created, 1);  // the module served both modes and was kept
    // The kept event is still holding its fist: no second request while it is held.
    frame(*controller);
    frame(*controller);
    EXPECT_EQ(controller->get_current_mode(), "idle");
}

// close() does not apply the pending request, so the file still says "work".
TEST_F(ModeControllerTest, CloseRemovesEveryEventAndReleasesWhatIsHeld) {
    auto controller = make_controller();
    hand_.script().set("Right", "index_pinched", true);
    frame(*controller);
    ASSERT_FALSE(system_->held().empty());
    controller->set_next_mode("empty");  // pending: never applied
    controller->close();
    EXPECT_TRUE(system_->held().empty());
    EXPECT_TRUE(model_->get_event_names().empty());
    EXPECT_TRUE(model_->get_module_names().empty());
    EXPECT_EQ(saved_mode(), "work");
}

// Each case starts from fresh mode data, changes one key and expects the constructor to throw a
// KeyError naming the bad value: "empty" has no successor, "work" points to "gone", and the
// current mode "lost" does not exist.
TEST_F(ModeControllerTest, BadModeFilesAreRefusedWhenTheControllerIsMade) {
    struct Case {
        const char* label;
        const char* key;
        nlohmann::ordered_json value;
        const char* message_part;
    };
    const Case cases[] = {
        {"a mode without successor",
         "iteration_order",
         {{"work", "idle"}, {"idle", "work"}, {"Idle_caps", "work"}, {"007", "work"}},
         "empty"},
        {"a successor that is no mode",
         "iteration_order",
         {{"work", "gone"},
          {"idle", "work"},
          {"Idle_caps", "work"},
          {"007", "work"},
          {"empty", "work"}},
         "gone"},
        {"a current mode that is no mode", "current_mode", "lost", "lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::write_mode_data(data_);
        auto doc = testing::read_data_file(data_, "mode_controller.json");
        doc[c.key] = c.value;
        testing::write_data_file(data_, "mode_controller.json", doc);
        try {
            make_controller();
            ADD_FAILURE() << "no error";
        } catch (const KeyError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
        // model_ is shared by all cases, so this checks that a refused controller leaves no event
        // behind.
        EXPECT_TRUE(model_->get_event_names().empty());
    }
}

// A ModeChange trigger naming "elsewhere", which no mode defines, makes the constructor throw a
// RuntimeError when it loads the events.
TEST_F(ModeControllerTest, AModeChangeNamingAnUndefinedModeFailsWhenLoaded) {
    auto events = testing::read_data_file(data_, "events.json");
    events["switch"]["triggers"]["click"] = {"ModeChange", "elsewhere"};
    testing::write_data_file(data_, "events.json", events);
    EXPECT_THROW(make_controller(), RuntimeError);
}

// The host thread sends 201 requests, the last for "007", while this thread runs frames; the loop
// may end at any point of that sequence.
TEST(ModeControllerThreaded, RequestsFromAnotherThreadWhileFramesApplyThem) {
    testing::TempDataDir data;
    testing::write_mode_data(data);
    testing::ScopedFakeModule hand;
    auto model = std::make_shared<Model>();
    ModeController controller(model, std::make_shared<testing::RecordingHandlerView>(),
                              std::make_shared<platform::RecordingInput>());
    std::atomic<bool> done{false};
    std::thread host([&] {
        const char* modes[] = {"idle", "007", "work", "empty"};
        for (int i = 0; i < 200; ++i) controller.set_next_mode(modes[i % 4]);
        controller.set_next_mode("007");
        done.store(true);
    });
    while (!done.load()) {
        controller.change_mode_if_needed();
        model->process_frame(cv::Mat(4, 4, CV_8UC3));
    }
    host.join();
    // The last request may still be pending after the loop, and this call applies it; if "007" is
    // already current, the request is simply dropped.
    controller.change_mode_if_needed();
    EXPECT_EQ(controller.get_current_mode(), "007");
    EXPECT_EQ(model->get_event_names(), (Names{"point"}));
}

// An expression event keeps its press when it is taken out of the model; the controller's
// sweep of the handlers lifts it at the switch and at close.
TEST_F(ModeControllerTest, APressHeldByAFaceExpressionIsLiftedAtASwitchAndAtClose) {
    // A second fake stands in for "head", so the mouth event gets a scripted face.
    testing::ScopedFakeModule face("head", {"head"});
    auto gestures = testing::read_data_file(data_, "gestures.json");
    gestures["head"] = {{"open_mouth_gesture", {{"open_mouth", true}}}};
    testing::write_data_file(data_, "gestures.json", gestures);
    auto events = testing::read_data_file(data_, "events.json");
    events["mouth"] = {
        {"type", "OpenMouthEvent"},
        {"args", nlohmann::ordered_json::object()},
        {"bodypart_names_to_type", {{"head", "head"}}},
        {"triggers",
         {{"press", {"AOIMouse", "left_press"}}, {"release", {"AOIMouse", "left_release"}}}}};
    testing::write_data_file(data_, "events.json", events);
    auto modes = testing::read_data_file(data_, "mode_controller.json");
    modes["modes"]["face"] = {"mouth"};
    modes["iteration_order"]["face"] = "work";
    testing::write_data_file(data_, "mode_controller.json", modes);
    // Config::instance() holds the settings, so it is reloaded to pick up the edited trigger_count
    // before the controllers are made; with a count of 1, a single open-mouth frame presses.
    auto config = testing::read_data_file(data_, "config.json");
    config["events"]["mouth_events"]["trigger_count"] = 1;
    testing::write_data_file(data_, "config.json", config);
    Config::instance().reload();

    // Two passes, each with a new controller: in one the press is lifted by a switch to "work", in
    // the other by close().
    for (const bool by_close : {false, true}) {
        SCOPED_TRACE(by_close ? "close" : "switch");
        auto controller = make_controller();
        controller->set_next_mode("face");
        // Entering "face" and opening the mouth take one frame each, because a request is applied
        // at the start of the next frame.
        frame(*controller);
        face.script().set("head", "open_mouth", true);
        frame(*controller);
        ASSERT_EQ(system_->held(), (std::vector<std::string>{"button left"}));
        if (by_close) {
            controller->close();
        } else {
            controller->set_next_mode("work");
            frame(*controller);
        }
        EXPECT_TRUE(system_->held().empty());
        // The mouth is shut and the controller closed, so the next pass starts with nothing
        // pressed; in the close pass this is a second close().
        face.script().set("head", "open_mouth", false);
        controller->close();
    }
}

}  // namespace
}  // namespace vantor::mode_controller_test
