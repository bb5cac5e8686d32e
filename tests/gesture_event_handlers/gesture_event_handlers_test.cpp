/*
 * Tests GestureEventHandlers, which turns a handler name and a function name into a TriggerFn. The
 * fixture writes mouse smoothing, one area-of-interest spacing level and a mode file with the
 * modes mouse and idle. It then builds the registry with a callback that records each requested
 * mode, a FakeView and a RecordingInput with two work areas. Handlers are built on their first
 * lookup and shared by later lookups, and a failed build caches nothing. The tests check lookup
 * errors, per-call argument checks, the shared monitor tracker and area of interest, and
 * release_all.
 */
#include "gesture_event_handlers/gesture_event_handlers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/errors.hpp"
#include "handler_test_support.hpp"
#include "platform/recording/recording_input.hpp"

namespace vantor::gesture_event_handlers_test {
namespace {

using Strings = std::vector<std::string>;
using Requests = std::vector<std::optional<std::string>>;

// A handler and function name pair for the loops over lookups.
struct Case {
    const char* handler;
    const char* function;
};

class GestureEventHandlersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Smoothing 1 makes a cursor move land on its target at once, which the expected "place"
        // texts rely on.
        data_.set("handlers/mouse/smoothing", 1);
        data_.set("handlers/aoi/spacing_levels", {1.0});
        // ModeChange lookups are checked against the modes in this file.
        data_.write_modes({{"current_mode", "mouse"},
                           {"modes", {{"mouse", {"e1"}}, {"idle", {"e2"}}}},
                           {"iteration_order", {{"mouse", "idle"}, {"idle", "mouse"}}}});
    }
    // Every message of a RuntimeError thrown by `f`.
    template <class F>
    static std::string error_of(F f) {
        // Returns the message of a RuntimeError thrown by f, or "no error" if f returns; other
        // exception types pass through.
        try {
            f();
        } catch (const RuntimeError& e) {
            return e.what();
        }
        return "no error";
    }

    testing::HandlerData data_;
    Requests requests_;
    std::shared_ptr<testing::FakeView> view_ = std::make_shared<testing::FakeView>(480, 640);
    // The first work area is 640 by 480, to the left of the origin; the second is 1280 by 960 at
    // the origin.
    std::shared_ptr<platform::RecordingInput> system_ = std::make_shared<platform::RecordingInput>(
        std::vector<platform::WorkArea>{{-640, 0, 0, 480}, {0, 0, 1280, 960}});
    // Every mode a trigger requests is appended to requests_, with nullopt for a request without a
    // name.
    GestureEventHandlers handlers_{
        [this](std::optional<std::string> mode) { requests_.push_back(std::move(mode)); }, view_,
        system_};
};

TEST_F(GestureEventHandlersTest, AnUndefinedHandlerBuildsNothing) {
    // Handler names must match exactly: a wrong case, a lowercased name and the empty name all
    // fail.
    for (const char* name : {"Mouse", "desktopmouse", "keyboard", ""}) {
        try {
            handlers_.get_handler_func(name, "left_click");
            ADD_FAILURE() << name << " resolved";
        } catch (const RuntimeError& e) {
            // The message is kept as parts, and the handler name is the second part.
            EXPECT_EQ(e.parts(), (Strings{"Attempt to get an undefined event handler:", name}));
        }
    }
    // A failed lookup builds nothing, so there is no draw and no backend call.
    EXPECT_TRUE(view_->updates.empty());
    EXPECT_TRUE(system_->calls().empty());
}

TEST_F(GestureEventHandlersTest, AnUndefinedFunctionNamesItsHandlerAfterBuildingIt) {
    for (const Case c :
         {Case{"DesktopMouse", "click"}, Case{"AOIMouse", "Left_click"},
          Case{"AreaOfInterest", "convert_xy"}, Case{"MonitorTracker", "change_monitors"}}) {
        // The handler is built before its function is looked up, so the message names both.
        EXPECT_EQ(error_of([&] { handlers_.get_handler_func(c.handler, c.function); }),
                  std::string("Attempt to get an undefined event handler function:") + c.function +
                      " from " + c.handler);
    }
    // The area of interest was built on the way and drew its rectangle once.
    EXPECT_EQ(view_->updates.size(), 1u);
}

TEST_F(GestureEventHandlersTest, HandlersAreBuiltOnceAndShared) {
    auto press = handlers_.get_handler_func("DesktopMouse", "left_press");
    auto release = handlers_.get_handler_func("DesktopMouse", "left_release");
    // Press and release come from separate lookups but act on one mouse, so the held list goes
    // from the left button to empty.
    press({});
    EXPECT_EQ(system_->held(), (Strings{"button left"}));
    release({});
    EXPECT_TRUE(system_->held().empty());

    // One monitor tracker for the desktop mouse, the area of interest and the AOI mouse.
    auto move_desktop = handlers_.get_handler_func("DesktopMouse", "move_cursor");
    auto move_aoi = handlers_.get_handler_func("AOIMouse", "move_cursor");
    auto level = handlers_.get_handler_func("AreaOfInterest", "update_spacing_level");
    auto next_monitor = handlers_.get_handler_func("MonitorTracker", "change_monitor");
    // Only one rectangle has been drawn, so both lookups that need the area of interest reused it.
    EXPECT_EQ(view_->updates.size(), 1u);
    system_->clear_calls();
    // On the first work area 0.5,0.5 maps to its centre, -320 240, for both mice; after one
    // change_monitor both map to the second area's centre, 640 480, so the tracker is shared.
    move_desktop({0.5, 0.5});
    move_aoi({0.5, 0.5});
    next_monitor({});
    move_desktop({0.5, 0.5});
    move_aoi({0.5, 0.5});
    EXPECT_EQ(system_->calls(),
              (Strings{"place -320 240", "place -320 240", "place 640 480", "place 640 480"}));
    // The level takes a whole number or none, and both redraw the area of interest's element.
    level({std::int64_t{0}});
    level({Value()});
    EXPECT_EQ(view_->updates.back(), "area_of_interest_element");
}

TEST_F(GestureEventHandlersTest, AFailedConstructionLeavesTheSlotEmptyForARetry) {
    data_.set("handlers/mouse/smoothing", 0);
    // Smoothing 0 makes the AOIMouse build throw ValueError after the area of interest it uses was
    // built.
    EXPECT_THROW(handlers_.get_handler_func("AOIMouse", "left_click"), ValueError);
    EXPECT_EQ(view_->updates.size(), 1u);  // the area of interest itself was built
    data_.set("handlers/mouse/smoothing", 2);
    auto move = handlers_.get_handler_func("AOIMouse", "move_cursor");
    move({0.0, 0.0});
    move({1.0, 1.0});
    // With smoothing 2 each move goes halfway: 0,0 places the cursor at -640 0, and 1,1, whose
    // target is the first area's corner 0 480, lands at -320 240.
    EXPECT_EQ(system_->calls(), (Strings{"place -640 0", "place -320 240"}));
    // The retry reused the area of interest instead of drawing a second rectangle.
    EXPECT_EQ(view_->updates.size(), 1u);
}

TEST_F(GestureEventHandlersTest, TriggersCheckTheirArguments) {
    struct Case {
        const char* handler;
        const char* function;
        ValueList args;
        const char* message;
    };
    const Case cases[] = {
        {"DesktopMouse", "move_cursor", {0.5}, "DesktopMouse.move_cursor takes 2 arguments, got 1"},
        {"AOIMouse", "scroll", {"up"}, "AOIMouse.scroll: argument 1 must be a number, got text"},
        {"AOIMouse", "left_click", {1}, "AOIMouse.left_click takes 0 arguments, got 1"},
        {"AreaOfInterest",
         "update_spacing_level",
         {0.0},
         "AreaOfInterest.update_spacing_level: the level must be a whole number or none, got real"},
        {"MonitorTracker",
         "change_monitor",
         {1},
         "MonitorTracker.change_monitor takes 0 arguments, got 1"},
        {"IterativeModeChange",
         "x",
         {1},
         "IterativeModeChange takes no argument or one mode name, got 1 arguments"},
        {"ModeChange", "idle", {"idle"}, "ModeChange.idle takes 0 arguments, got 1"},
    };
    for (const auto& c : cases) {
        // Every lookup here succeeds, because arguments are checked only when the trigger is
        // called.
        auto fn = handlers_.get_handler_func(c.handler, c.function);
        try {
            fn(c.args);
            ADD_FAILURE() << c.handler << "." << c.function << " accepted";
        } catch (const TypeError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The refused calls requested no mode.
    EXPECT_TRUE(requests_.empty());
}

TEST_F(GestureEventHandlersTest, ModeChangeRequestsItsModeAndIsCheckedWhenLoaded) {
    auto to_idle = handlers_.get_handler_func("ModeChange", "idle");
    // Two lookups of the same mode both work, and each call sends "idle".
    auto again = handlers_.get_handler_func("ModeChange", "idle");
    to_idle({});
    again({});
    EXPECT_EQ(requests_, (Requests{"idle", "idle"}));
    try {
        // Mode names are checked at lookup time and must match the mode file exactly.
        handlers_.get_handler_func("ModeChange", "Idle");
        ADD_FAILURE() << "an undefined mode resolved";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.parts(),
                  (Strings{"ModeChange names a mode that mode_controller.json does not define: ",
                           "Idle"}));
    }
}

TEST_F(GestureEventHandlersTest, IterativeModeChangePassesTheCallbackThrough) {
    // The function name is ignored; each call passes its argument on, and both no argument and the
    // none value become nullopt.
    for (const char* ignored : {"", "anything"}) {
        auto next = handlers_.get_handler_func("IterativeModeChange", ignored);
        next({});
        next({"mouse"});
        next({Value()});
    }
    EXPECT_EQ(requests_,
              (Requests{std::nullopt, "mouse", std::nullopt, std::nullopt, "mouse", std::nullopt}));
}

TEST_F(GestureEventHandlersTest, AMissingModeFileIsReportedWhenAModeIsResolved) {
    // The registry already exists, so removing the file only fails later, when a mode name is
    // resolved.
    std::filesystem::remove(data_.path() / "mode_controller.json");
    try {
        handlers_.get_handler_func("ModeChange", "idle");
        ADD_FAILURE() << "resolved without a mode file";
    } catch (const FileNotFoundError& e) {
        EXPECT_EQ(e.parts().front(), "Missing data file: ");
    }
}

TEST_F(GestureEventHandlersTest, TouchAndPenShareTheAreaOfInterestAndAreBuiltOnce) {
    data_.set("handlers/touch/radius", 3);
    data_.set("handlers/touch/smoothing", 1);
    ::testing::internal::CaptureStdout();
    for (const Case c : {Case{"DesktopTouch", "swipe"}, Case{"DesktopPenInput", "pendown"}}) {
        // Lookups of undefined functions still build both handlers; the single print of each later
        // shows that the next lookups reused them.
        EXPECT_EQ(error_of([&] { handlers_.get_handler_func(c.handler, c.function); }),
                  std::string("Attempt to get an undefined event handler function:") + c.function +
                      " from " + c.handler);
    }
    auto move = handlers_.get_handler_func("DesktopTouch", "move_cursor");
    auto press = handlers_.get_handler_func("DesktopTouch", "press");
    handlers_.get_handler_func("DesktopPenInput", "move_cursor");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Initialized Touch Injection\nInitalised Pen Input\n");
    // Touch and pen share the one area of interest.
    EXPECT_EQ(view_->updates.size(), 1u);  // one area of interest
    move({Value(0.5), Value(0.5)});
    press({Value()});
    press({Value(ValueList{0.0, 0.0})});
    // The badly shaped arguments are refused with TypeError and reach the backend not at all, as
    // the call list shows.
    EXPECT_THROW(press({Value(ValueList{0.0})}), TypeError);
    EXPECT_THROW(press({Value(), Value()}), TypeError);
    EXPECT_THROW(move({Value(0.5)}), TypeError);
    EXPECT_EQ(
        system_->calls(),
        (Strings{"touch init 2 p32000", "pen init", "place -320 240",
                 "touch [0 down -320 240 r3 p32000 o90]", "touch [0 up -320 240 r3 p32000 o90]",
                 "touch [0 down -320 240 r3 p32000 o90] [1 down -640 0 r3 p32000 o90]"}));
    system_->clear_calls();
    // release_all lifts both remaining contacts in one touch call and reports success.
    EXPECT_TRUE(handlers_.release_all());
    EXPECT_EQ(system_->calls(),
              (Strings{"touch [0 up -320 240 r3 p32000 o90] [1 up -640 0 r3 p32000 o90]"}));
}

TEST_F(GestureEventHandlersTest, ATouchHandlerThatCannotSetUpIsNotBuilt) {
    data_.set("handlers/touch/radius", 3);
    data_.set("handlers/touch/smoothing", 1);
    // Refusing the touch init makes the build throw, with the backend's reason in the message.
    system_->refuse("touch init");
    EXPECT_EQ(error_of([&] { handlers_.get_handler_func("DesktopTouch", "tap"); }),
              "Touch injection could not be set up: refused by the test");
    system_->accept_all();
    ::testing::internal::CaptureStdout();
    // The retry prints the init once more, so the failed build left nothing cached.
    handlers_.get_handler_func("DesktopTouch", "tap");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Initialized Touch Injection\n");
}

// Every row of every handler table resolves through the registry with the arity it declares,
// refuses a call outside that range and accepts one inside it, on the recording backend.
TEST_F(GestureEventHandlersTest, EveryTableRowResolvesAndTakesItsDeclaredArguments) {
    data_.set("handlers/touch/radius", 3);
    data_.set("handlers/touch/smoothing", 1);
    // Each row gives a handler, an optional function name and the arity it declares.
    const auto rows = GestureEventHandlers::functions();
    std::set<std::string> classes;
    // Arguments of the kinds the triggers take: numbers, whole numbers, points, none, names,
    // lists of names.
    const Value samples[] = {Value(0.5), Value(std::int64_t{0}), Value(ValueList{0.25, 0.75}),
                             Value(),    Value("mouse"),         Value(ValueList{"start_key"})};
    // Functions whose arguments are of several kinds: a full call, of which the first n are tried.
    const Value names = Value(ValueList{"start_key"});
    // Keyed by "handler.function"; each value is a full valid call whose first n arguments are
    // tried.
    const std::map<std::string, ValueList> mixed = {
        {"ExerciseActions.trigger_action", {"squat", true, "key_press", 1, "a"}},
        {"ExerciseActions.held_action", {"key_down", "a"}},
        {"ExerciseActions.release_action", {"key_down", "a"}},
        {"ExtremityActions.trigger_action", {"start_key", "key_down", 1, "a"}},
        {"ExtremityActions.held_action", {"key_down", "a"}},
        {"ExtremityActions.release_action", {"start_key", "key_down", 1, "a"}},
        {"ExtremityWalkingActions.walking_trigger_action", {1, "a"}},
        {"ExtremityWalkingActions.extremity_trigger_action", {"up_walking", 1}},
        {"ExtremityWalkingActions.extremity_release_action", {"up_walking", 1}},
        {"GamepadActions.walking_trigger_action", {1, names}},
        {"GamepadActions.extremity_trigger_action", {"start_key", 1, "a"}},
        {"GamepadActions.extremity_release_action", {"start_key", 1, "a"}},
        {"InAirKeyboard.key_selection", {Value(ValueDict{})}},
        {"InAirKeyboard.click", {Value("dom_hand"), Value("index_pinch"), Value(0.5)}},
        {"InAirKeyboard.release", {Value("dom_hand"), Value("index_pinch")}},
    };
    for (const auto& row : rows) {
        // A row without a function name is tried as "idle", a mode the fixture's mode file
        // defines.
        const std::string function = row.function.value_or("idle");
        SCOPED_TRACE(row.handler + "." + function);
        classes.insert(row.handler);
        const auto arity = GestureEventHandlers::get_handler_func_arity(row.handler, function);
        ASSERT_TRUE(arity.has_value());
        EXPECT_EQ(arity->min_args, row.arity.min_args);
        EXPECT_EQ(arity->max_args, row.arity.max_args);
        TriggerFn fn = handlers_.get_handler_func(row.handler, function);
        // One argument over the maximum, or one under the minimum, must be refused.
        if (row.arity.max_args) {
            EXPECT_THROW(fn(ValueList(*row.arity.max_args + 1, Value(0.5))), TypeError);
        }
        if (row.arity.min_args > 0) {
            EXPECT_THROW(fn(ValueList(row.arity.min_args - 1, Value(0.5))), TypeError);
        }
        // Counts run from the minimum up to the maximum, capped at 3, which is also used when
        // there is no maximum.
        const std::size_t most = std::min<std::size_t>(row.arity.max_args.value_or(3), 3);
        for (std::size_t n = row.arity.min_args; n <= most; ++n) {
            bool accepted = false;
            if (const auto call = mixed.find(row.handler + "." + function); call != mixed.end()) {
                // A mixed call is not caught, so if it throws, the test fails instead of trying
                // the samples.
                fn(ValueList(call->second.begin(),
                             call->second.begin() + static_cast<std::ptrdiff_t>(n)));
                accepted = true;
            }
            // Otherwise each sample kind is repeated n times, and the first one that is not
            // refused counts.
            for (const Value& sample : samples) {
                if (accepted) break;
                try {
                    fn(ValueList(n, sample));
                    accepted = true;
                    break;
                } catch (const TypeError&) {
                    // not this kind of argument
                }
            }
            EXPECT_TRUE(accepted) << n << " arguments";
        }
    }
    EXPECT_GE(rows.size(), 30u);
    // At least 30 rows spread over exactly 17 handler classes.
    EXPECT_EQ(classes.size(), 17u);
    // The accepted calls reached the recording backend.
    EXPECT_FALSE(system_->calls().empty());
    EXPECT_FALSE(GestureEventHandlers::get_handler_func_arity("DesktopTouch", "fly"));
    // An unknown function or handler has no arity.
    EXPECT_FALSE(GestureEventHandlers::get_handler_func_arity("Nothing", "tap"));
    // Lifts whatever the accepted calls left held.
    handlers_.release_all();
}

TEST_F(GestureEventHandlersTest, ReleaseAllSweepsEveryMouse) {
    handlers_.get_handler_func("DesktopMouse", "right_press")({});
    handlers_.get_handler_func("AOIMouse", "left_press")({});
    // With button calls refused, release_all reports failure; stdout is captured so that its
    // output is kept out of the test log.
    system_->refuse("button");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(handlers_.release_all());
    ::testing::internal::GetCapturedStdout();
    system_->accept_all();
    EXPECT_TRUE(handlers_.release_all());
    // Once buttons are accepted again, both the desktop mouse and the AOI mouse are released.
    EXPECT_TRUE(system_->held().empty());
}

}  // namespace
}  // namespace vantor::gesture_event_handlers_test
