// Mouse output through the recording backend.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.hpp"
#include "gesture_event_handlers/aoi_mouse.hpp"
#include "gesture_event_handlers/desktop_mouse.hpp"
#include "handler_test_support.hpp"
#include "platform/recording/recording_input.hpp"

namespace vantor::mouse_test {
namespace {

using Strings = std::vector<std::string>;

// SetUp writes the smoothing and speed settings that each mouse reads when it is built.
// desktop_mouse wraps a fresh MonitorTracker, with one 1000 x 500 area by default, and the shared
// recording backend, so the calls from every mouse in a test land in one list.
class MouseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_.set("handlers/mouse/smoothing", 3);
        data_.set("handlers/zoom/smoothing", 2);
        data_.set("handlers/zoom/speed", 2.0);
        data_.set("handlers/scroll/speed", 2.0);
    }
    std::unique_ptr<DesktopMouse> desktop_mouse(std::vector<platform::WorkArea> monitors = {
                                                    {0, 0, 1000, 500}}) {
        return std::make_unique<DesktopMouse>(std::make_shared<MonitorTracker>(std::move(monitors)),
                                              system_);
    }

    testing::HandlerData data_;
    std::shared_ptr<platform::RecordingInput> system_ =
        std::make_shared<platform::RecordingInput>();
};

// Smoothing 3 averages the last three x pixels. The fractions 0, .03, .06 and .09 of 1000 are 0,
// 30, 60 and 90, so the placements are 0, 15, 30 and mean(30, 60, 90) = 60. For y, 0.2 of 500 is
// 100.
TEST_F(MouseTest, PlacementsAreSmoothedAndTruncatedTowardZero) {
    auto mouse = desktop_mouse();
    for (const double x : {0.0, 0.03, 0.06, 0.09}) mouse->move_cursor(x, 0.2);
    EXPECT_EQ(system_->calls(),
              (Strings{"place 0 100", "place 15 100", "place 30 100", "place 60 100"}));

    // Smoothing is read at construction, so only the mouse built next uses a window of one.
    data_.set("handlers/mouse/smoothing", 1);
    auto direct = desktop_mouse();
    system_->clear_calls();
    // Pixels are truncated toward zero, not floored: 100.9 becomes 100 and -0.7 becomes 0.
    direct->move_cursor_pixel(100.9, -0.7);
    direct->move_cursor_pixel(-149.33, 1352.0);  // beyond the work area: placed unchanged
    EXPECT_EQ(system_->calls(), (Strings{"place 100 0", "place -149 1352"}));
}

TEST_F(MouseTest, ABadFrameIsSkippedAndDoesNotHoldTheCursor) {
    auto mouse = desktop_mouse();
    mouse->move_cursor_pixel(30, 30);
    // NaN and infinity send nothing and are not stored in the window.
    mouse->move_cursor_pixel(std::nan(""), 60);
    mouse->move_cursor_pixel(60, std::numeric_limits<double>::infinity());
    mouse->move_cursor_pixel(1e300, 10);  // finite, but no pixel holds it
    EXPECT_EQ(system_->calls(), (Strings{"place 30 30"}));
    // Only the finite 1e300 entered the window; once it drops out the cursor follows again.
    for (int i = 0; i < 3; ++i) mouse->move_cursor_pixel(90, 90);
    // The window goes {30, 1e300, 90}, then {1e300, 90, 90}, then {90, 90, 90}, so only the third
    // 90 is placed.
    EXPECT_EQ(system_->calls().back(), "place 90 90");
}

// A relative move adds its offset to the last placed position and truncates. 100 + 0.7 stays 100,
// and 100 - 0.7 = 99.3 becomes 99. A zero move still places. These moves skip the smoothing
// window, so 130 averages only with the earlier 100, giving 115.
TEST_F(MouseTest, RelativeMovesTruncateTheNewPositionAndLeaveTheWindows) {
    auto mouse = desktop_mouse();
    mouse->move_cursor_pixel(100, 100);
    mouse->move_cursor_relative(0.7, 0);
    mouse->move_cursor_relative(-0.7, 0);
    mouse->move_cursor_relative(0, 0);
    mouse->move_cursor_pixel(130, 100);  // averages with 100 only
    EXPECT_EQ(system_->calls(), (Strings{"place 100 100", "place 100 100", "place 99 100",
                                         "place 99 100", "place 115 100"}));
}

// Each click is a down and an up, and double_click sends two left clicks. held lists the buttons
// the backend still has down.
TEST_F(MouseTest, ButtonsAtTheCurrentPosition) {
    auto mouse = desktop_mouse();
    mouse->left_click();
    mouse->right_click();
    mouse->double_click();
    mouse->right_press();
    EXPECT_EQ(system_->held(), (Strings{"button right"}));
    mouse->right_release();
    mouse->left_release();  // without a press: still sent
    EXPECT_EQ(system_->calls(),
              (Strings{"button left down", "button left up", "button right down", "button right up",
                       "button left down", "button left up", "button left down", "button left up",
                       "button right down", "button right up", "button left up"}));
    EXPECT_TRUE(system_->held().empty());
}

// A refused release does not throw. It prints a message naming the left mouse button up, and the
// button stays held until release_all sends it again once the backend accepts.
TEST_F(MouseTest, ARefusedReleaseIsPrintedAndRetriedBySweep) {
    auto mouse = desktop_mouse();
    mouse->left_press();
    system_->refuse("button left up");
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(mouse->left_release());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("left mouse button up"),
              std::string::npos);
    EXPECT_EQ(system_->held(), (Strings{"button left"}));
    system_->accept_all();
    EXPECT_TRUE(mouse->release_all());
    EXPECT_TRUE(system_->held().empty());
}

// An input of exactly 0, or NaN, sends nothing. With speed 2, -1.5 becomes -3 notches of 120,
// which is -360.
TEST_F(MouseTest, ScrollSendsOneWheelInputUnlessExactlyZero) {
    auto mouse = desktop_mouse();
    mouse->scroll(0);
    mouse->scroll(0.001 / 2);  // 0.001 notches: a wheel input of 0
    mouse->scroll(-1.5);
    mouse->scroll(std::nan(""));
    EXPECT_EQ(system_->calls(), (Strings{"wheel 0", "wheel -360"}));
}

// Zoom speed 2 doubles each input, smoothing 2 averages the last two, and the mean times 120 is
// sent with key 0x11 held down around it. The key is pressed and released even when the mean is
// exactly 0 and no wheel input is sent.
TEST_F(MouseTest, ZoomHoldsCtrlAroundTheSmoothedWheel) {
    auto mouse = desktop_mouse();
    mouse->zoom(1.0);   // window {2}
    mouse->zoom(0.0);   // window {2, 0}: mean 1 notch
    mouse->zoom(-1.0);  // window {0, -2}
    mouse->zoom(1.0);   // window {-2, 2}: mean exactly 0, no wheel
    EXPECT_EQ(system_->calls(),
              (Strings{"key 0x11 down", "wheel 240", "key 0x11 up", "key 0x11 down", "wheel 120",
                       "key 0x11 up", "key 0x11 down", "wheel -120", "key 0x11 up", "key 0x11 down",
                       "key 0x11 up"}));
    EXPECT_TRUE(system_->held().empty());
}

// Each mouse keeps its own window. The desktop mouse averages 0,0 with 320,240 (0.5 of 640 x 480)
// to get 160,120. The AOI mouse's 1,1 maps to 640,480 at spacing level 1.0 and does not enter the
// desktop window.
TEST_F(MouseTest, TheTwoMiceKeepSeparateWindows) {
    data_.set("handlers/aoi/spacing_levels", {1.0});
    auto tracker =
        std::make_shared<MonitorTracker>(std::vector<platform::WorkArea>{{0, 0, 640, 480}});
    auto view = std::make_shared<testing::FakeView>(480, 640);
    DesktopMouse desktop(tracker, system_);
    AOIMouse aoi_mouse(std::make_shared<AreaOfInterest>(view, tracker), system_);
    desktop.move_cursor(0.0, 0.0);
    aoi_mouse.move_cursor(1.0, 1.0);
    desktop.move_cursor(0.5, 0.5);
    EXPECT_EQ(system_->calls(), (Strings{"place 0 0", "place 640 480", "place 160 120"}));
}

// Each case restores the settings through SetUp, breaks one value, and expects construction to
// throw. A value of the wrong JSON kind, including 2.5 and the text "3", gives TypeError. A whole
// number below 1 gives ValueError. The message quotes the setting's path.
TEST_F(MouseTest, SettingsAreCheckedWhenBuiltAndNamed) {
    struct Case {
        const char* path;
        nlohmann::ordered_json value;
        const char* message;
        bool wrong_kind;  // TypeError; otherwise out of range, a ValueError
    };
    const Case cases[] = {
        {"handlers/mouse/smoothing", 0, "must be a whole number of at least 1", false},
        {"handlers/mouse/smoothing", 2.5, "must be a whole number of at least 1", true},
        {"handlers/mouse/smoothing", -1, "must be a whole number of at least 1", false},
        {"handlers/zoom/smoothing", "3", "must be a whole number of at least 1", true},
        {"handlers/zoom/speed", "fast", "must be a number", true},
        {"handlers/scroll/speed", nullptr, "must be a number", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SetUp();
        data_.set(c.path, c.value);
        try {
            desktop_mouse();
            ADD_FAILURE() << "accepted " << c.value.dump();
        } catch (const Error& e) {
            // Exactly one of the two error kinds must match each case.
            EXPECT_EQ(dynamic_cast<const TypeError*>(&e) != nullptr, c.wrong_kind);
            EXPECT_EQ(dynamic_cast<const ValueError*>(&e) != nullptr, !c.wrong_kind);
            EXPECT_EQ(std::string(e.what()),
                      std::string("Setting \"") + c.path + "\" " + c.message);
        }
    }
}

}  // namespace
}  // namespace vantor::mouse_test
