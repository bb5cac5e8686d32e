// The whole program on its default data: a private X server, the X11 input backend, the real
// hand models, and a camera that plays a short video of a real hand photo sliding across the
// picture, one frame per frame of the loop. The pointer must follow the mirrored picture, and
// nothing may stay pressed.
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <opencv2/videoio.hpp>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "platform/x11/x11_input.hpp"
#include "support/fixture_files.hpp"
#include "support/hand_clip.hpp"
#include "support/paced_clip.hpp"
#include "support/temp_data.hpp"
#include "support/xvfb_server.hpp"
#include "tools/json_editors/mode_editor.hpp"
#include "vantor_api.hpp"

namespace vantor::hand_mouse_e2e_test {
namespace {

constexpr int kFrames = testing::kHandClipFrames;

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
        frames_ = testing::read_video_frames(testing::write_hand_clip(data_.path()));
        ASSERT_EQ(frames_.size(), static_cast<std::size_t>(kFrames));
        VantorAPI::set_capture_opener([this](int) -> std::unique_ptr<cv::VideoCapture> {
            // A new device, paced afresh, for each start.
            pacer_ = std::make_shared<testing::FramePacer>();
            return std::make_unique<testing::PacedClip>(frames_, pacer_, loop_video_);
        });
        VantorAPI::show_view();
    }
    void TearDown() override {
        try {
            if (pacer_) pacer_->stop_pacing();
            VantorAPI::shut_down();
        } catch (...) {
        }
        VantorAPI::set_capture_opener({});
        VantorAPI::set_system_input(nullptr);
    }

    // One frame of the loop on the clip's next frame.
    void run_frame() {
        pacer_->ask();
        VantorAPI::run();
    }

    // Stops from a host thread, as a host would, while the frame loop runs on.
    static void stop_from_a_host_thread() {
        std::thread host([] { VantorAPI::stop(); });
        while (VantorAPI::get_state()) VantorAPI::run();
        host.join();
    }

    // Runs every frame of the clip, then stops; the camera stalls after the last frame, so the
    // stop must not wait on it. The pointer after each frame.
    std::vector<platform::PixelPoint> run_until_the_video_ends() {
        std::vector<platform::PixelPoint> pointer;
        for (int i = 0; i < kFrames; ++i) {
            run_frame();
            if (const auto p = input_->cursor_position()) pointer.push_back(*p);
        }
        stop_from_a_host_thread();
        return pointer;
    }

    testing::TempDataDir data_;
    testing::XvfbServer xvfb_;
    std::shared_ptr<platform::X11Input> input_;
    std::vector<cv::Mat> frames_;
    // The pacer of the device opened last (by the frame loop's thread, in start()).
    std::shared_ptr<testing::FramePacer> pacer_;
    // Set before start: the mode test needs frames for as long as it runs.
    bool loop_video_ = false;
};

TEST_F(HandMouseEndToEnd, ThePointerFollowsTheMirroredHandAndNothingStaysPressed) {
    input_->place_cursor({640, 512});
    ::testing::internal::CaptureStdout();
    VantorAPI::start();
    const auto pointer = run_until_the_video_ends();
    const auto out = ::testing::internal::GetCapturedStdout();

    EXPECT_FALSE(VantorAPI::get_state());
    EXPECT_NO_THROW(VantorAPI::run());
    ASSERT_EQ(pointer.size(), static_cast<std::size_t>(kFrames));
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
    VantorAPI::start();
    run_frame();
    const auto saved = [this] { return ModeEditor().get_data("current_mode"); };
    EXPECT_EQ(saved(), "hand_mouse");
    VantorAPI::change_mode("idle");  // an idle mode is never saved
    run_frame();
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
    EXPECT_THROW(run_frame(), RuntimeError);
    VantorAPI::change_mode("hand_mouse");
    run_frame();
    EXPECT_EQ(saved(), "hand_mouse");
    // The host's own edits survived the controller's save.
    EXPECT_TRUE(ModeEditor().get_data("modes").contains("mouse_copy"));

    pacer_->stop_pacing();
    stop_from_a_host_thread();
    VantorAPI::start();
    VantorAPI::change_mode("mouse_copy");
    run_frame();
    EXPECT_EQ(saved(), "mouse_copy");
}

}  // namespace
}  // namespace vantor::hand_mouse_e2e_test
