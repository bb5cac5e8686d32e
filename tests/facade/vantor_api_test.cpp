// The facade end to end over a synthetic camera, scripted hands and recorded input: refusals,
// frames, stop from a host thread, failed starts, mode changes (the program itself: tests/program).
#include "vantor_api.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/errors.hpp"
#include "mode_data.hpp"
#include "platform/recording/recording_input.hpp"
#include "tools/config.hpp"

namespace vantor::vantor_api_test {
namespace {

using Names = std::unordered_set<std::string>;

// Runs f and returns the message of any std::exception it throws, or "(no error)"; other
// exceptions pass through.
template <class F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Every camera the facade opens is a synthetic one; the test keeps their controls.
class VantorApiThreaded : public ::testing::Test {
  protected:
    // The system input and camera opener are set on VantorAPI itself, so they outlive any one
    // start and are reset in the destructor; each camera's Control is kept under mutex_, so tests
    // can stall it or count its releases.
    VantorApiThreaded() {
        testing::write_mode_data(data_);
        VantorAPI::set_system_input(system_);
        VantorAPI::set_capture_opener([this](int) -> std::unique_ptr<cv::VideoCapture> {
            auto control = std::make_shared<testing::SyntheticCapture::Control>();
            std::lock_guard lock(mutex_);
            cameras_.push_back(control);
            return std::make_unique<testing::SyntheticCapture>(control);
        });
        VantorAPI::hide_view();
    }
    // Errors of shut_down are swallowed, as a destructor must not throw; resetting the opener
    // drops the lambda that captures this fixture.
    ~VantorApiThreaded() override {
        try {
            VantorAPI::shut_down();
        } catch (...) {
        }
        VantorAPI::set_capture_opener({});
        VantorAPI::set_system_input(nullptr);
    }

    // at() throws if camera i was never opened.
    std::shared_ptr<testing::SyntheticCapture::Control> camera(std::size_t i) {
        std::lock_guard lock(mutex_);
        return cameras_.at(i);
    }
    // The count is read under the camera's own mutex, which release() takes from whichever thread
    // closes the camera.
    int releases(std::size_t i) {
        auto c = camera(i);
        std::lock_guard lock(c->mutex);
        return c->releases;
    }
    std::string saved_mode() {
        return testing::read_data_file(data_, "mode_controller.json")["current_mode"]
            .get<std::string>();
    }

    testing::TempDataDir data_;
    testing::ScopedFakeModule hand_;
    std::shared_ptr<platform::RecordingInput> system_ =
        std::make_shared<platform::RecordingInput>();
    std::mutex mutex_;
    std::vector<std::shared_ptr<testing::SyntheticCapture::Control>> cameras_;
};

// Before start, stop and change_mode are refused while run is a no-op and module setup is allowed;
// after start, the setup calls and a second start are refused.
TEST_F(VantorApiThreaded, RefusalsWhileStoppedAndWhileRunning) {
    EXPECT_EQ(error_of([] { VantorAPI::stop(); }), "VT is not running");
    EXPECT_EQ(error_of([] { VantorAPI::change_mode("idle"); }),
              "Can't change mode. VT not running");
    EXPECT_NO_THROW(VantorAPI::run());
    EXPECT_NO_THROW(VantorAPI::init_modules({}));
    EXPECT_NO_THROW(VantorAPI::calibrate_module("speech"));
    EXPECT_THROW(VantorAPI::calibrate_module("tail"), KeyError);
    EXPECT_THROW(VantorAPI::init_modules({"hand", "tail"}), KeyError);
    EXPECT_TRUE(hand_.type().is_pre_initialized());  // the names before the bad one stay done

    VantorAPI::start();
    ASSERT_TRUE(VantorAPI::get_state());
    EXPECT_EQ(error_of([] { VantorAPI::start(); }), "VT already running");
    EXPECT_EQ(error_of([] { VantorAPI::init_modules({"hand"}); }),
              "Can't pre initialize modules. VT already running");
    EXPECT_EQ(error_of([] { VantorAPI::calibrate_module("hand"); }),
              "Can't calibrate. VT already running");
    EXPECT_NO_THROW(VantorAPI::run());
    EXPECT_TRUE(VantorAPI::get_state());
    // The refused second start opened no camera.
    EXPECT_EQ(cameras_.size(), 1u);
}

TEST_F(VantorApiThreaded, EditorsAreTheSameObjectsEveryTime) {
    EXPECT_EQ(&VantorAPI::get_mode_editor(), &VantorAPI::get_mode_editor());
    EXPECT_EQ(&VantorAPI::get_gestures_editor(), &VantorAPI::get_gestures_editor());
    EXPECT_EQ(&VantorAPI::get_events_editor(), &VantorAPI::get_events_editor());
    EXPECT_EQ(&VantorAPI::get_config_editor(), &Config::instance().get_editor());
}

// stop() runs on a host thread and must return only once this thread's run() loop has shut down;
// at that point the button is up and the camera released.
TEST_F(VantorApiThreaded, StopFromAHostThreadReturnsAfterEverythingWasReleased) {
    VantorAPI::start();
    hand_.script().set("Right", "index_pinched", true);
    VantorAPI::run();
    ASSERT_EQ(system_->held(), (std::vector<std::string>{"button left"}));

    // Sentinels that keep these values if stop() never returns.
    std::vector<std::string> held_when_stop_returned{"(not returned)"};
    int releases_when_stop_returned = -1;
    std::thread host([&] {
        try {
            VantorAPI::stop();
            held_when_stop_returned = system_->held();
            releases_when_stop_returned = releases(0);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    });
    while (VantorAPI::get_state()) VantorAPI::run();
    host.join();
    EXPECT_TRUE(held_when_stop_returned.empty());
    EXPECT_GE(releases_when_stop_returned, 1);
    EXPECT_NO_THROW(VantorAPI::run());  // inactive: nothing happens
    EXPECT_FALSE(VantorAPI::get_state());

    // The old request does not end the next start.
    VantorAPI::start();
    for (int i = 0; i < 3; ++i) VantorAPI::run();
    EXPECT_TRUE(VantorAPI::get_state());
    EXPECT_EQ(cameras_.size(), 2u);
}

// The camera's read blocks until it is released, so stop() has to release it for the run loop to
// leave the read and finish.
TEST_F(VantorApiThreaded, AStalledCameraDoesNotKeepStopWaiting) {
    VantorAPI::start();
    VantorAPI::run();
    camera(0)->stall(true);
    std::thread host([] { VantorAPI::stop(); });
    while (VantorAPI::get_state()) VantorAPI::run();
    host.join();
    EXPECT_FALSE(VantorAPI::get_state());
    EXPECT_GE(releases(0), 1);
}

// The after hook runs inside run(), so these calls come from within a frame; each is refused with
// a message, and the system stays up.
TEST_F(VantorApiThreaded, CallsFromInsideAFrameAreRefusedInsteadOfDeadlocking) {
    VantorAPI::start();
    std::vector<std::string> errors;
    hand_.script().after = [&](RawData&, const cv::Mat&) {
        errors.push_back(error_of([] { VantorAPI::stop(); }));
        errors.push_back(error_of([] { VantorAPI::run(); }));
        errors.push_back(error_of([] { VantorAPI::start(); }));
    };
    VantorAPI::run();
    hand_.script().after = nullptr;
    ASSERT_EQ(errors.size(), 3u);
    for (const auto& e : errors) EXPECT_NE(e.find("inside a frame"), std::string::npos) << e;
    EXPECT_TRUE(VantorAPI::get_state());
}

// The bad event type makes start fail after the camera was opened, so camera 0 exists and must
// have been released.
TEST_F(VantorApiThreaded, AFailedStartClosesWhatItMadeAndTheNextStartWorks) {
    auto events = testing::read_data_file(data_, "events.json");
    // A copy of the good entry, restored below.
    const auto good = events["click"];
    events["click"]["type"] = "NoSuchEvent";
    testing::write_data_file(data_, "events.json", events);
    EXPECT_EQ(error_of([] { VantorAPI::start(); }),
              "Attempt to get an undefined event :NoSuchEvent");
    EXPECT_FALSE(VantorAPI::get_state());
    EXPECT_GE(releases(0), 1);  // the camera is free again

    events["click"] = good;
    testing::write_data_file(data_, "events.json", events);
    VantorAPI::start();
    VantorAPI::run();
    EXPECT_TRUE(VantorAPI::get_state());
}

// An error thrown by the module reaches the caller of run() with its message, and the pressed
// button is released before that happens.
TEST_F(VantorApiThreaded, AFrameThatFailsReleasesHeldInputAndTheSystemRunsOn) {
    VantorAPI::start();
    hand_.script().set("Right", "index_pinched", true);
    VantorAPI::run();
    ASSERT_FALSE(system_->held().empty());
    hand_.script().after = [](RawData&, const cv::Mat&) { throw RuntimeError("detector broke"); };
    EXPECT_EQ(error_of([] { VantorAPI::run(); }), "detector broke");
    EXPECT_TRUE(system_->held().empty());
    hand_.script().after = nullptr;
    EXPECT_NO_THROW(VantorAPI::run());
    EXPECT_TRUE(VantorAPI::get_state());
}

// change_mode only queues the request: the file changes at the next run(). The call without a name
// takes the successor of the current mode, and "idle" applies without being saved.
TEST_F(VantorApiThreaded, ChangeModeSwitchesAtTheNextFrameAndRemembersItOnDisk) {
    VantorAPI::start();
    VantorAPI::change_mode("007");
    EXPECT_EQ(saved_mode(), "work");
    VantorAPI::run();
    EXPECT_EQ(saved_mode(), "007");
    VantorAPI::change_mode();  // the successor of "007"
    VantorAPI::run();
    EXPECT_EQ(saved_mode(), "work");
    VantorAPI::change_mode("idle");
    VantorAPI::run();
    EXPECT_EQ(saved_mode(), "work");
    // A mode that does not exist fails one frame, naming it; the next frame runs.
    VantorAPI::change_mode("nowhere");
    EXPECT_EQ(error_of([] { VantorAPI::run(); }), "Could not change to the mode nowhere");
    EXPECT_NO_THROW(VantorAPI::run());

    // At shut_down the current mode is "idle", but the file says "work", and that is where the
    // next start begins.
    VantorAPI::shut_down();
    // The next start resumes in the last mode saved.
    VantorAPI::start();
    VantorAPI::run();
    EXPECT_EQ(saved_mode(), "work");
}

}  // namespace
}  // namespace vantor::vantor_api_test
