// Touch injection and the touch handler through the recording backend.

#include "gesture_event_handlers/touch.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "gesture_event_handlers/desktop_touch.hpp"
#include "handler_test_support.hpp"
#include "platform/corner_fail_safe.hpp"
#include "platform/recording/recording_input.hpp"

namespace vantor::touch_test {
namespace {

using Strings = std::vector<std::string>;
using platform::PixelPoint;

// Builds the text the recording backend logs for one contact: id, phase, pixel position and
// radius, followed by the fixed p32000 o90 fields that every contact in these tests carries.
std::string contact(int id, const char* phase, int x, int y, int r = 5) {
    return "[" + std::to_string(id) + " " + phase + " " + std::to_string(x) + " " +
           std::to_string(y) + " r" + std::to_string(r) + " p32000 o90]";
}
// Joins contact texts into the single line logged for one injected frame.
std::string frame(std::initializer_list<std::string> contacts) {
    std::string text = "touch";
    for (const auto& c : contacts) text += " " + c;
    return text;
}

// make_touch builds a Touch with the given contact radius, checks its start-up line and clears the
// construction calls. update sends one pixel point per finger.
class TouchTest : public ::testing::Test {
  protected:
    std::unique_ptr<Touch> make_touch(int radius = 5) {
        ::testing::internal::CaptureStdout();
        auto touch = std::make_unique<Touch>(system_, radius);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Initialized Touch Injection\n");
        system_->clear_calls();
        return touch;
    }
    void update(Touch& t, std::vector<PixelPoint> points) { t.update(points); }

    std::shared_ptr<platform::RecordingInput> system_ =
        std::make_shared<platform::RecordingInput>();
};

// The radius of 7 appears in the contact, and destroying the Touch closes the device. A refused
// "touch init" throws a RuntimeError whose parts are a prefix and the backend's message.
TEST_F(TouchTest, SetUpForTwoContactsAndARefusalIsLoud) {
    {
        auto touch = make_touch(7);
        update(*touch, {{10, 20}});
        EXPECT_EQ(system_->calls(), (Strings{frame({contact(0, "down", 10, 20, 7)})}));
    }
    EXPECT_EQ(system_->calls().back(), "touch close");

    system_->refuse("touch init");
    try {
        Touch refused(system_);
        ADD_FAILURE() << "touch injection refused but built";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.parts(),
                  (Strings{"Touch injection could not be set up: ", "refused by the test"}));
    }
}

// The first frame puts contact 0 down and the next one moves it. touchup lifts at the last sent
// point and then moves the cursor to the given point, even when nothing is down.
TEST_F(TouchTest, OneFingerDownMovesAndLiftsWithTheCursorNudge) {
    auto touch = make_touch();
    update(*touch, {{10, 20}});
    update(*touch, {{12, 20}});
    touch->touchup(PixelPoint{12, 21});
    touch->touchup(PixelPoint{12, 21});  // nothing is down: only the nudge
    EXPECT_EQ(system_->calls(),
              (Strings{frame({contact(0, "down", 10, 20)}), frame({contact(0, "update", 12, 20)}),
                       frame({contact(0, "up", 12, 20)}), "move 12 21", "move 12 21"}));
}

// Each contact keeps its own down state. Going from one finger to two lifts contact 0 at its last
// point, then puts both down in one frame. Going from two to one updates contact 0 and lifts
// contact 1 in the same frame. touchup with no point lifts every contact that is down and sends no
// move. Only one or two points are accepted.
TEST_F(TouchTest, ContactsFollowTheirOwnState) {
    auto touch = make_touch();
    update(*touch, {{10, 10}});
    update(*touch, {{11, 10}, {50, 50}});  // joining: lift, then both down
    update(*touch, {{12, 10}, {52, 50}});
    update(*touch, {{13, 10}});            // the second finger leaves in this frame
    update(*touch, {{14, 10}, {54, 50}});  // joins again
    touch->touchup(std::nullopt);
    update(*touch, {{15, 10}, {55, 50}});  // after a two-finger lift: both go down
    EXPECT_EQ(system_->calls(),
              (Strings{
                  frame({contact(0, "down", 10, 10)}),
                  frame({contact(0, "up", 10, 10)}),
                  frame({contact(0, "down", 11, 10), contact(1, "down", 50, 50)}),
                  frame({contact(0, "update", 12, 10), contact(1, "update", 52, 50)}),
                  frame({contact(0, "update", 13, 10), contact(1, "up", 52, 50)}),
                  frame({contact(0, "up", 13, 10)}),
                  frame({contact(0, "down", 14, 10), contact(1, "down", 54, 50)}),
                  frame({contact(0, "up", 14, 10), contact(1, "up", 54, 50)}),
                  frame({contact(0, "down", 15, 10), contact(1, "down", 55, 50)}),
              }));
    EXPECT_THROW(update(*touch, {}), ValueError);
    EXPECT_THROW(update(*touch, {{1, 1}, {2, 2}, {3, 3}}), ValueError);
}

// singletap lifts every contact in progress, then sends a down and an up for contact 0 at the tap
// point, moves the cursor there and prints a success line.
TEST_F(TouchTest, SingletapIsCompleteAndLiftsATouchInProgress) {
    auto touch = make_touch();
    update(*touch, {{1, 1}, {2, 2}});
    system_->clear_calls();
    ::testing::internal::CaptureStdout();
    touch->singletap({30, 40});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Tap Succeeded!\n");
    update(*touch, {{31, 40}});  // contact 0 is up after the tap: it goes down again
    EXPECT_EQ(system_->calls(),
              (Strings{frame({contact(0, "up", 1, 1), contact(1, "up", 2, 2)}),
                       frame({contact(0, "down", 30, 40)}), frame({contact(0, "up", 30, 40)}),
                       "move 30 40", frame({contact(0, "down", 31, 40)})}));
}

// A refused tap down is printed with a leading space, and the tap still reports success.
TEST_F(TouchTest, RefusedFramesArePrintedOrAnsweredByALift) {
    auto touch = make_touch();
    system_->refuse("touch [0 down");
    ::testing::internal::CaptureStdout();
    touch->singletap({5, 5});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              " Failed with Error: refused by the test\nTap Succeeded!\n");

    system_->accept_all();
    update(*touch, {{1, 1}});
    // A refused update is answered by lifting the contact at the new point and moving the cursor
    // there, so any_down becomes false.
    system_->refuse("touch [0 update");
    system_->clear_calls();
    update(*touch, {{2, 2}});  // refused: the contact that is still down is lifted
    EXPECT_EQ(system_->calls(), (Strings{frame({contact(0, "update", 2, 2)}) + " refused",
                                         frame({contact(0, "up", 2, 2)}), "move 2 2"}));
    EXPECT_FALSE(touch->any_down());

    system_->accept_all();
    update(*touch, {{3, 3}});
    // A refused lift is printed, and the contact stays down. Destroying the Touch then lifts it
    // again before closing.
    system_->refuse("touch [0 up");
    ::testing::internal::CaptureStdout();
    touch->touchup(std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed with Error: refused by the test\n");
    EXPECT_TRUE(touch->any_down());  // kept, so the next lift tries again
    system_->accept_all();
    system_->clear_calls();
    touch.reset();
    EXPECT_EQ(system_->calls(), (Strings{frame({contact(0, "up", 3, 3)}), "touch close"}));
}

// SetUp sets radius 5, smoothing 3 and one AOI spacing level. make_handler ends the stdout capture
// even when construction throws, so a failing build does not leave output captured for later
// tests.
class DesktopTouchTest : public TouchTest {
  protected:
    void SetUp() override {
        data_.set("handlers/touch/radius", 5);
        data_.set("handlers/touch/smoothing", 3);
        data_.set("handlers/aoi/spacing_levels", {1.0});
    }
    std::unique_ptr<DesktopTouch> make_handler() {
        ::testing::internal::CaptureStdout();
        std::unique_ptr<DesktopTouch> handler;
        try {
            handler = std::make_unique<DesktopTouch>(aoi_(), system_);
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        ::testing::internal::GetCapturedStdout();
        system_->clear_calls();
        return handler;
    }
    std::shared_ptr<AreaOfInterest> aoi_() {
        // A 640 x 480 camera over a 1000 x 750 work area: the same shape, so level 1.0 maps
        // camera fractions straight onto the work area.
        return std::make_shared<AreaOfInterest>(
            view_,
            std::make_shared<MonitorTracker>(std::vector<platform::WorkArea>{{100, 0, 1100, 750}}));
    }

    testing::HandlerData data_;
    std::shared_ptr<testing::FakeView> view_ = std::make_shared<testing::FakeView>(480, 640);
};

// The work area starts at x 100, so fraction 0 places at 100. Fraction 0.3 reaches 100 + 300 = 400
// after three smoothed frames (200, then 300, then 400). Fraction 0.5 of 750 gives y 375.
TEST_F(DesktopTouchTest, TheCursorFollowsTheSmoothedCameraPoint) {
    auto handler = make_handler();
    for (const double x : {0.0, 0.0, 0.0, 0.3, 0.3, 0.3}) handler->move_cursor(x, 0.5);
    EXPECT_EQ(system_->calls(), (Strings{"place 100 375", "place 100 375", "place 100 375",
                                         "place 200 375", "place 300 375", "place 400 375"}));
}

// Contact 0 stands at the cursor reported by the backend, 500,300. tap and press without a point
// each send a one-finger frame there. A press with a point adds contact 1 at that fraction of the
// work area: 0.5,0.5 becomes 100 + 500 = 600, 375. release lifts contact 0 and moves the cursor
// back to it.
TEST_F(DesktopTouchTest, AGestureWithASecondFingerThatJoinsAndLeaves) {
    auto handler = make_handler();
    system_->set_cursor({500, 300});
    handler->tap();
    handler->press();
    handler->press(std::pair{0.5, 0.5});  // contact 1 at the work area's centre
    handler->press(std::pair{0.5, 0.5});
    handler->press();
    handler->release();
    EXPECT_EQ(system_->calls(),
              (Strings{
                  frame({contact(0, "down", 500, 300)}),
                  frame({contact(0, "update", 500, 300)}),
                  frame({contact(0, "up", 500, 300)}),
                  frame({contact(0, "down", 500, 300), contact(1, "down", 600, 375)}),
                  frame({contact(0, "update", 500, 300), contact(1, "update", 600, 375)}),
                  frame({contact(0, "update", 500, 300), contact(1, "up", 600, 375)}),
                  frame({contact(0, "up", 500, 300)}),
                  "move 500 300",
              }));
}

// Contact 1's earlier points are dropped when a new two-finger touch starts. 0.9,0.4 lands at 100
// + 900 = 1000, 300 unaveraged. The next 0.5,0.4 (600, 300) averages to (1000 + 600) / 2 = 800.
TEST_F(DesktopTouchTest, ANewTwoFingerTouchStartsTheSecondFingersAverageAfresh) {
    auto handler = make_handler();
    handler->tap();
    handler->press(std::pair{0.0, 0.0});
    handler->press(std::pair{0.0, 0.0});
    handler->release();
    handler->tap();
    system_->clear_calls();
    handler->press(std::pair{0.9, 0.4});  // not averaged with the previous gesture's points
    EXPECT_EQ(system_->calls().back(),
              frame({contact(0, "down", 0, 0), contact(1, "down", 1000, 300)}));
    handler->press(std::pair{0.5, 0.4});
    EXPECT_EQ(system_->calls().back(),
              frame({contact(0, "update", 0, 0), contact(1, "update", 800, 300)}));
}

// While the cursor cannot be read, press, tap and singletap send no frame. release still lifts the
// contact that is down and sends no cursor move.
TEST_F(DesktopTouchTest, AnUnreadableCursorSendsNoContactButLiftsWhatIsDown) {
    auto handler = make_handler();
    system_->set_cursor({40, 50});
    handler->tap();
    system_->fail_cursor_reads(true);
    handler->press();
    handler->tap();
    handler->singletap();
    handler->release();
    EXPECT_EQ(system_->calls(),
              (Strings{frame({contact(0, "down", 40, 50)}), frame({contact(0, "up", 40, 50)})}));
}

TEST_F(DesktopTouchTest, BuildingItSwitchesOffTheCornerFailSafeAndReleaseAllLifts) {
    auto handler = make_handler();
    EXPECT_FALSE(platform::corner_fail_safe_enabled());
    system_->set_cursor({1, 2});
    handler->press(std::pair{0.25, 0.25});
    system_->clear_calls();
    EXPECT_TRUE(handler->release_all());
    EXPECT_TRUE(handler->release_all());
    EXPECT_EQ(system_->calls(),
              (Strings{frame({contact(0, "up", 1, 2), contact(1, "up", 350, 187)})}));
}

// Each failing build throws ValueError from the constructor, which make_handler lets through after
// ending the output capture.
TEST_F(DesktopTouchTest, SettingsAreChecked) {
    data_.set("handlers/touch/radius", -1);
    EXPECT_THROW(make_handler(), ValueError);
    data_.set("handlers/touch/radius", 0);
    data_.set("handlers/touch/smoothing", 0);
    EXPECT_THROW(make_handler(), ValueError);
}

}  // namespace
}  // namespace vantor::touch_test
