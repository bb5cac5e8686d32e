// The second eye mode through the whole program: a private X server, the X11 input backend
// (which also answers the primary screen's size), the gaze networks of the model zoo, the 3-D
// pose network on its graph with synthetic weights, and a camera that plays a photo of a face
// sliding across the picture. With the rectangle set far left of the screen, every gazed point
// lies right of it, so every frame with a face steps the pointer right.
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <thread>

#include "eye_module/eye_fixtures.hpp"
#include "eye_module/eye_landmark_detector.hpp"
#include "eye_module/pose3d/pose3d.hpp"
#include "platform/x11/x11_input.hpp"
#include "support/fixture_files.hpp"
#include "support/paced_clip.hpp"
#include "support/settings_override.hpp"
#include "support/xvfb_server.hpp"
#include "tools/json_editors/mode_editor.hpp"
#include "vantor_api.hpp"

namespace vantor::eye_steps_e2e_test {
namespace {

constexpr int kEyeFrames = 10;
constexpr int kEyeStep = 7;

// The photo at 300 x 300 in a grey 640 x 480 picture, sliding right frame by frame.
std::vector<cv::Mat> face_slide(const cv::Mat& photo) {
    cv::Mat face;
    cv::resize(photo, face, cv::Size(300, 300), 0, 0, cv::INTER_AREA);
    std::vector<cv::Mat> frames;
    for (int i = 0; i < kEyeFrames; ++i) {
        cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(100));
        face.copyTo(frame(cv::Rect(20 + 30 * i, 90, 300, 300)));
        frames.push_back(frame);
    }
    return frames;
}

unsigned int eye_pressed_buttons(const std::string& display_name) {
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

TEST(EyeStepsEndToEnd, EveryFrameWithAFaceStepsThePointerRight) {
    VANTOR_REQUIRE_EYE_MODELS();
    VANTOR_REQUIRE_FIXTURE(testing::photo_path("astronaut.png"));
    const cv::Mat photo =
        cv::imread(testing::photo_path("astronaut.png").string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    // The mode's fist switch loads the hand module too.
    VANTOR_REQUIRE_FIXTURE(testing::mediapipe_model("palm_detection_full"));
    VANTOR_REQUIRE_FIXTURE(testing::mediapipe_model("hand_landmark_full"));
    testing::XvfbServer xvfb;
    if (!xvfb.running()) GTEST_SKIP() << "no private X server: " << xvfb.why_not();

    testing::TempDataDir data;
    testing::EyeModelFolder folder(data, testing::eye_landmark_values(), true);
    auto modes = ModeEditor();
    modes.update("current_mode", "eye_steps");
    modes.save();
    // Far left of the screen and reaching far above and below it: every finite point is right
    // of the rectangle.
    testing::override_setting(data, "modules/eye/min_x", -2000000);
    testing::override_setting(data, "modules/eye/max_x", -1000000);
    testing::override_setting(data, "modules/eye/min_y", -1000000000);
    testing::override_setting(data, "modules/eye/max_y", 1000000000);
    testing::override_setting(data, "modules/eye/Eye_mouse_speed", kEyeStep);
    testing::override_setting(data, "handlers/eye_mode_switch/enable", true);

    // The real 3-D pose network runs on every frame; its synthetic weights find nobody, so the
    // source then answers a fixed nose point.
    int pose_runs = 0;
    EyeLandmarkDetector::Options options;
    options.pipeline.threads = 2;
    options.nose_source = [&pose_runs] {
        auto pose = std::make_shared<pose3d::Pose3d>(pose3d::only_nose());
        return [pose, &pose_runs](const cv::Mat& frame) {
            ++pose_runs;
            pose->nose3d(frame);
            return std::vector<float>{55.0f, 2.0f, -5.0f};
        };
    };
    EyeLandmarkDetector::set_default_options(options);
    // Whatever happens below, later tests get the defaults back.
    struct Restore {
        ~Restore() {
            try {
                VantorAPI::shut_down();
            } catch (...) {
            }
            VantorAPI::set_capture_opener({});
            VantorAPI::set_system_input(nullptr);
            EyeLandmarkDetector::set_default_options(std::nullopt);
        }
    } restore;

    setenv("DISPLAY", xvfb.display().c_str(), 1);
    auto input = std::make_shared<platform::X11Input>(xvfb.display());
    VantorAPI::set_system_input(input);
    // One frame per frame of the loop, so every frame is processed exactly once.
    const auto pacer = std::make_shared<testing::FramePacer>();
    const auto frames = face_slide(photo);
    VantorAPI::set_capture_opener([&](int) -> std::unique_ptr<cv::VideoCapture> {
        return std::make_unique<testing::PacedClip>(frames, pacer, /*loop=*/false);
    });
    VantorAPI::show_view();
    const platform::PixelPoint start{100, 500};
    input->place_cursor(start);

    ::testing::internal::CaptureStdout();
    std::string out;
    try {
        VantorAPI::start();
        for (int i = 0; i < kEyeFrames; ++i) {
            pacer->ask();
            VantorAPI::run();
        }
        std::thread host([] { VantorAPI::stop(); });
        while (VantorAPI::get_state()) VantorAPI::run();
        host.join();
    } catch (...) {
        out = ::testing::internal::GetCapturedStdout();
        ADD_FAILURE() << out;
        throw;
    }
    out = ::testing::internal::GetCapturedStdout();

    const auto end = input->cursor_position();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->y, start.y);
    const int moved = end->x - start.x;
    EXPECT_EQ(moved % kEyeStep, 0) << moved;
    EXPECT_GE(moved / kEyeStep, kEyeFrames / 2) << "moved " << moved << " px";
    EXPECT_LE(moved / kEyeStep, kEyeFrames);
    EXPECT_GE(pose_runs, kEyeFrames / 2);
    EXPECT_EQ(eye_pressed_buttons(xvfb.display()), 0u);
    EXPECT_NE(out.find("close: window destroyed"), std::string::npos) << out;
}

}  // namespace
}  // namespace vantor::eye_steps_e2e_test
