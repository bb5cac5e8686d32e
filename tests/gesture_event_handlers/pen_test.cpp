// Synthetic pen injection and the pen handler through the recording backend.

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "gesture_event_handlers/desktop_pen.hpp"
#include "gesture_event_handlers/gesture_event_handlers.hpp"
#include "gesture_event_handlers/pen_input.hpp"
#include "handler_test_support.hpp"
#include "platform/corner_fail_safe.hpp"
#include "platform/recording/recording_input.hpp"

namespace vantor::pen_test {
namespace {

using Strings = std::vector<std::string>;

// make_pen builds a Pen on the recording backend, checks its start-up line, and clears the
// backend's calls, so a test sees only its own input and not "pen init".
class PenTest : public ::testing::Test {
  protected:
    std::unique_ptr<Pen> make_pen() {
        ::testing::internal::CaptureStdout();
        auto pen = std::make_unique<Pen>(system_);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Initalised Pen Input\n");
        system_->clear_calls();
        return pen;
    }
    std::shared_ptr<platform::RecordingInput> system_ =
        std::make_shared<platform::RecordingInput>();
};

// Each update carries its own pressure. penup lifts at the last sent point, 12,22, with the last
// pressure, prints a line, and then moves the cursor to the given point.
TEST_F(PenTest, AStrokeCarriesItsPressureAndLiftsWhereItLastWas) {
    auto pen = make_pen();
    ::testing::internal::CaptureStdout();
    pen->pendown({10, 20}, 300, false);
    pen->update_pen_info({11, 21}, 400);
    pen->update_pen_info({12, 22}, 1024);
    pen->penup(platform::PixelPoint{90, 80});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "released pen\n");
    EXPECT_EQ(system_->calls(),
              (Strings{"pen down 10 20 p300", "pen update 11 21 p400", "pen update 12 22 p1024",
                       "pen up 12 22 p1024", "move 90 80"}));
    EXPECT_FALSE(pen->in_contact());
}

// The eraser flag given to pendown is copied to the updates and the lift that follow it. The next
// pendown without the flag drops it.
TEST_F(PenTest, TheEraserChoiceOfADownHoldsUntilTheNextDown) {
    auto pen = make_pen();
    ::testing::internal::CaptureStdout();
    pen->pendown({1, 1}, 500, true);
    pen->update_pen_info({2, 2}, 500);
    pen->penup(std::nullopt);
    pen->pendown({3, 3}, 0, false);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(system_->calls(), (Strings{"pen down 1 1 p500 eraser", "pen update 2 2 p500 eraser",
                                         "pen up 2 2 p500 eraser", "pen down 3 3 p0"}));
}

// pentap first lifts the stroke in progress, then sends a down and an up at the tap point and
// moves the cursor there.
TEST_F(PenTest, ATapIsCompleteAndLiftsAStrokeFirst) {
    auto pen = make_pen();
    pen->pendown({1, 1}, 500, false);
    system_->clear_calls();
    ::testing::internal::CaptureStdout();
    pen->pentap({40, 50}, 700, true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Pen Down Succeeded!\n");
    EXPECT_EQ(system_->calls(), (Strings{"pen up 1 1 p500", "pen down 40 50 p700 eraser",
                                         "pen up 40 50 p700 eraser", "move 40 50"}));
    EXPECT_FALSE(pen->in_contact());

    // When the backend refuses the down, the error is printed and no up is sent, but the cursor
    // still moves to the tap point.
    system_->refuse("pen down");
    system_->clear_calls();
    ::testing::internal::CaptureStdout();
    pen->pentap({5, 5}, 700, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed with Error: refused by the test\n");
    EXPECT_EQ(system_->calls(), (Strings{"pen down 5 5 p700 refused", "move 5 5"}));
}

// Destroying a pen that is still down lifts it at its last point before closing the device. A
// refused "pen init" makes the constructor throw a RuntimeError whose parts are a fixed prefix and
// the backend's message.
TEST_F(PenTest, SetUpFailureIsLoudAndTheDeviceGoesWithThePen) {
    {
        auto pen = make_pen();
        pen->pendown({7, 7}, 500, false);
    }
    EXPECT_EQ(system_->calls(), (Strings{"pen down 7 7 p500", "pen up 7 7 p500", "pen close"}));

    system_->refuse("pen init");
    try {
        Pen refused(system_);
        ADD_FAILURE() << "pen refused but built";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.parts(),
                  (Strings{"The synthetic pen could not be made: ", "refused by the test"}));
    }
}

// SetUp sets mouse smoothing 3 and one AOI spacing level. make_handler puts a DesktopPenInput on a
// 1000 x 750 area seen through a 640 x 480 camera view and drops its start-up output and
// construction calls.
class DesktopPenTest : public PenTest {
  protected:
    void SetUp() override {
        data_.set("handlers/mouse/smoothing", 3);
        data_.set("handlers/aoi/spacing_levels", {1.0});
    }
    std::unique_ptr<DesktopPenInput> make_handler() {
        auto aoi = std::make_shared<AreaOfInterest>(
            view_,
            std::make_shared<MonitorTracker>(std::vector<platform::WorkArea>{{0, 0, 1000, 750}}));
        ::testing::internal::CaptureStdout();
        auto handler = std::make_unique<DesktopPenInput>(aoi, system_);
        ::testing::internal::GetCapturedStdout();
        system_->clear_calls();
        return handler;
    }
    testing::HandlerData data_;
    std::shared_ptr<testing::FakeView> view_ = std::make_shared<testing::FakeView>(480, 640);
};

TEST_F(DesktopPenTest, DrawsWhereTheCursorStandsWithTheHeldPressureAndEraser) {
    auto handler = make_handler();
    EXPECT_FALSE(platform::corner_fail_safe_enabled());
    EXPECT_EQ(handler->pressure(), 500);
    ::testing::internal::CaptureStdout();
    for (const double x : {0.0, 0.0, 0.0, 0.3, 0.3, 0.3}) handler->move_cursor(x, 0.5);
    handler->press();
    handler->update_pressure(5000);  // kept as given; the backend limits it
    handler->move_cursor(0.3, 0.2);
    handler->update_pen();
    handler->release();
    handler->eraser_activate();
    handler->tap();
    handler->eraser_deactivate();
    handler->press();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(system_->calls(),
              (Strings{"place 0 375", "place 0 375", "place 0 375", "place 100 375",
                       "place 200 375", "place 300 375", "pen down 300 375 p500", "place 300 300",
                       "pen update 300 300 p5000", "pen up 300 300 p5000", "move 300 300",
                       "pen down 300 300 p5000 eraser", "pen up 300 300 p5000 eraser",
                       "move 300 300", "pen down 300 300 p5000"}));
}

// release_all returns true on both calls, including the second, when nothing is left down. After
// the final press, destroying the handler lifts the pen at its last point, 8,9, and then closes
// the device.
TEST_F(DesktopPenTest, AnUnreadableCursorLiftsThePenAndEverythingIsLiftedAtTheEnd) {
    auto handler = make_handler();
    system_->set_cursor({8, 9});
    handler->press();
    system_->fail_cursor_reads(true);
    ::testing::internal::CaptureStdout();
    handler->update_pen();
    handler->tap();
    handler->release();
    system_->fail_cursor_reads(false);
    handler->press();
    EXPECT_TRUE(handler->release_all());
    EXPECT_TRUE(handler->release_all());
    ::testing::internal::GetCapturedStdout();
    handler->press();
    system_->clear_calls();
    handler.reset();
    EXPECT_EQ(system_->calls(), (Strings{"pen up 8 9 p500", "pen close"}));
}

// Resolving a DesktopPenInput trigger builds the handler, so "pen init" is recorded. The pressure
// and eraser set through triggers are used by press at the cursor's start, 0,0. A text pressure
// throws TypeError, and the registry's release_all lifts the pen.
TEST(DesktopPenRegistry, TriggersResolveAndStopLiftsThePen) {
    testing::HandlerData data;
    data.set("handlers/aoi/spacing_levels", {1.0});
    auto system = std::make_shared<platform::RecordingInput>();
    GestureEventHandlers handlers([](std::optional<std::string>) {},
                                  std::make_shared<testing::FakeView>(), system);
    ::testing::internal::CaptureStdout();
    handlers.get_handler_func("DesktopPenInput", "update_pressure")({Value(1024)});
    handlers.get_handler_func("DesktopPenInput", "eraser_activate")({});
    handlers.get_handler_func("DesktopPenInput", "press")({});
    EXPECT_THROW(handlers.get_handler_func("DesktopPenInput", "update_pressure")({Value("x")}),
                 TypeError);
    EXPECT_TRUE(handlers.release_all());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(system->calls(),
              (Strings{"pen init", "pen down 0 0 p1024 eraser", "pen up 0 0 p1024 eraser"}));
}

}  // namespace
}  // namespace vantor::pen_test
