// The whole program on its default data: a private X server, the X11 input backend, the real
// hand models, and a camera that plays a short video of a real hand photo sliding across the
// picture. The pointer must follow the mirrored picture, and nothing may stay pressed.
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <thread>

#include "core/errors.hpp"
#include "platform/x11/x11_input.hpp"
#include "support/fixture_files.hpp"
#include "support/hand_clip.hpp"
#include "support/temp_data.hpp"
#include "support/xvfb_server.hpp"
#include "tools/json_editors/mode_editor.hpp"
#include "vantor_api.hpp"

namespace vantor::hand_mouse_e2e_test {
namespace {

namespace fs = std::filesystem;

constexpr int kFrames = testing::kHandClipFrames;

// Plays the file at a camera's pace; after its last frame it delivers nothing more, like a
// camera that stalls, until the device is released.
class VideoCamera : public cv::VideoCapture {
  public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool playing = false;
        bool ended = false;
        bool released = false;
    };
    // `loop`: start the file again at its end instead of stalling.
    VideoCamera(const fs::path& file, std::shared_ptr<Shared> shared, bool loop)
        : file_(file.string()), shared_(std::move(shared)), loop_(loop) {}

    bool read(cv::OutputArray image) override {
        {
            // The first frame proves the device; the clip plays once the system has started.
            std::unique_lock lock(shared_->mutex);
            if (reads_++ > 0) {
                shared_->changed.wait(lock,
                                      [this] { return shared_->playing || shared_->released; });
            }
            if (shared_->released) return false;
        }
        bool ok = file_.read(image);
        if (!ok && loop_) {
            file_.set(cv::CAP_PROP_POS_FRAMES, 0);
            ok = file_.read(image);
        }
        if (ok) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            return true;
        }
        std::unique_lock lock(shared_->mutex);
        shared_->ended = true;
        shared_->changed.notify_all();
        shared_->changed.wait(lock, [this] { return shared_->released; });
        return false;
    }
    void release() override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->released = true;
        }
        shared_->changed.notify_all();
        file_.release();
    }
    bool isOpened() const override { return true; }
    bool set(int, double) override { return true; }

  private:
    cv::VideoCapture file_;
    std::shared_ptr<Shared> shared_;
    bool loop_;
    int reads_ = 0;
};

unsigned int pressed_buttons(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return ~0u;
    Window root = 0;
    Window child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
    XCloseDisplay(display);
    return mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
}

// Threads run here (camera, stop from a host thread), but the suite is kept out of the
// ThreadSanitizer run: the preview window's toolkit starts a D-Bus thread that races inside the
// toolkit itself. The facade's own threading runs under the sanitizer in VantorApiThreaded.
class HandMouseEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        VANTOR_REQUIRE_FIXTURE(testing::hand_asset("nocurl.jpg"));
        VANTOR_REQUIRE_FIXTURE(testing::mediapipe_model("palm_detection_full"));
        VANTOR_REQUIRE_FIXTURE(testing::mediapipe_model("hand_landmark_full"));
        if (!xvfb_.running()) GTEST_SKIP() << "no private X server: " << xvfb_.why_not();
        // The preview window opens on this test's own server.
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
        input_ = std::make_shared<platform::X11Input>(xvfb_.display());
        VantorAPI::set_system_input(input_);
        video_ = testing::write_hand_clip(data_.path());
        VantorAPI::set_capture_opener([this](int) -> std::unique_ptr<cv::VideoCapture> {
            {
                // A new device for each start.
                std::lock_guard lock(camera_->mutex);
                camera_->released = false;
                camera_->ended = false;
            }
            return std::make_unique<VideoCamera>(video_, camera_, loop_video_);
        });
        VantorAPI::show_view();
    }
    void TearDown() override {
        try {
            VantorAPI::shut_down();
        } catch (...) {
        }
        VantorAPI::set_capture_opener({});
        VantorAPI::set_system_input(nullptr);
    }

    void play() {
        {
            std::lock_guard lock(camera_->mutex);
            camera_->playing = true;
        }
        camera_->changed.notify_all();
    }

    bool video_ended() {
        std::lock_guard lock(camera_->mutex);
        return camera_->ended;
    }

    // Runs frames until the video has ended, then stops from a host thread as a host would.
    std::vector<platform::PixelPoint> run_until_the_video_ends() {
        std::vector<platform::PixelPoint> pointer;
        while (!video_ended() || pointer.size() < 2) {
            VantorAPI::run();
            if (const auto p = input_->cursor_position()) pointer.push_back(*p);
            if (pointer.size() > 10 * kFrames) break;
        }
        std::thread host([] { VantorAPI::stop(); });
        while (VantorAPI::get_state()) VantorAPI::run();
        host.join();
        return pointer;
    }

    testing::TempDataDir data_;
    testing::XvfbServer xvfb_;
    std::shared_ptr<platform::X11Input> input_;
    fs::path video_;
    std::shared_ptr<VideoCamera::Shared> camera_ = std::make_shared<VideoCamera::Shared>();
    // Set before start: the mode test needs frames for as long as it runs.
    bool loop_video_ = false;
};

TEST_F(HandMouseEndToEnd, ThePointerFollowsTheMirroredHandAndNothingStaysPressed) {
    input_->place_cursor({640, 512});
    ::testing::internal::CaptureStdout();
    VantorAPI::start();
    play();
    const auto pointer = run_until_the_video_ends();
    const auto out = ::testing::internal::GetCapturedStdout();

    EXPECT_FALSE(VantorAPI::get_state());
    EXPECT_NO_THROW(VantorAPI::run());
    ASSERT_GE(pointer.size(), 2u);
    // The hand moves right in the raw video, so left in the mirrored frames: so does the pointer.
    const platform::PixelPoint start{640, 512};
    const auto moved = std::find_if(pointer.begin(), pointer.end(),
                                    [&](const platform::PixelPoint& p) { return !(p == start); });
    ASSERT_NE(moved, pointer.end()) << "the pointer never moved";
    const auto last = pointer.back();
    EXPECT_LT(last.x + 100, moved->x) << "pointer went from " << moved->x << " to " << last.x;
    EXPECT_EQ(pressed_buttons(xvfb_.display()), 0u);
    // The preview window was shown and destroyed when the system ended.
    EXPECT_NE(out.find("close: window destroyed"), std::string::npos) << out;
}

TEST_F(HandMouseEndToEnd, ChangeModeIsRememberedOnDiskExceptForIdleModes) {
    loop_video_ = true;
    play();
    VantorAPI::start();
    VantorAPI::run();
    const auto saved = [this] { return ModeEditor().get_data("current_mode"); };
    EXPECT_EQ(saved(), "hand_mouse");
    VantorAPI::change_mode("idle");  // an idle mode is never saved
    VantorAPI::run();
    EXPECT_EQ(saved(), "hand_mouse");
    auto doc = ModeEditor();
    doc.add("modes", "mouse_copy");
    // The other modes keep their successors: every mode needs one.
    auto order = doc.get_data("iteration_order");
    order["hand_mouse"] = "idle";
    order["idle"] = "hand_mouse";
    order["nose_mouse"] = "idle";
    order["mouse_copy"] = "hand_mouse";
    doc.update("iteration_order", order);
    doc.save();
    // Modes are read at start: a mode saved meanwhile is unknown to this run.
    VantorAPI::change_mode("mouse_copy");
    EXPECT_THROW(VantorAPI::run(), RuntimeError);
    VantorAPI::change_mode("hand_mouse");
    VantorAPI::run();
    EXPECT_EQ(saved(), "hand_mouse");
    // The host's own edits survived the controller's save.
    EXPECT_TRUE(ModeEditor().get_data("modes").contains("mouse_copy"));

    std::thread host([] { VantorAPI::stop(); });
    while (VantorAPI::get_state()) VantorAPI::run();
    host.join();
    VantorAPI::start();
    VantorAPI::change_mode("mouse_copy");
    VantorAPI::run();
    EXPECT_EQ(saved(), "mouse_copy");
}

}  // namespace
}  // namespace vantor::hand_mouse_e2e_test
