// The model on the caller's thread: gesture activation and deactivation, the event passes, and
// the registry of modules, gestures and events across mode-change-like switches.
#include "core/model.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "support/core_fakes.hpp"

namespace vantor::model_test {
namespace {

using testing::FakeModality;
using testing::RecordingEvent;
using Log = std::vector<std::string>;
using Names = std::unordered_set<std::string>;

// Fixture with one "hand" modality (trackers Left and Right) and two gestures registered before
// each test: pinch needs primitive pinch true, grab needs open false. hand_module is built from
// hand, so hand must stay declared above it because members initialise in declaration order.
class ModelTest : public ::testing::Test {
  protected:
    FakeModality hand{{"Left", "Right"}};
    Model model;
    std::shared_ptr<Module> hand_module = hand.make_module();
    cv::Mat image = cv::Mat::zeros(4, 4, CV_8UC3);

    void SetUp() override {
        model.add_module("hand", hand_module);
        model.add_gesture("hand", "pinch", {{"pinch", true}});
        model.add_gesture("hand", "grab", {{"open", false}});
    }
    // Registers the event under name with nothing removed, then clears its log. Set_up and any
    // activation notices sent at registration are discarded, so tests see only what later frames
    // produce.
    std::shared_ptr<RecordingEvent> add_event(const std::string& name, NameSet gestures) {
        auto event = std::make_shared<RecordingEvent>(std::move(gestures));
        event->tag = name;
        model.switch_events({}, {{name, event}});
        event->log.clear();
        return event;
    }
    void frame() { model.process_frame(image); }
    // Returns the single gesture, or nullptr for an empty set so callers can ASSERT_NE before
    // dereferencing. A set with more than one gesture records a failure and still returns one of
    // them.
    static std::shared_ptr<Gesture> only(const GestureSet& set) {
        EXPECT_EQ(set.size(), 1u);
        return set.empty() ? nullptr : *set.begin();
    }
};

// Traces one pinch from creation to end. frames_held is 1 in the frame that creates the gesture
// and rises by one per frame after that.
TEST_F(ModelTest, GestureAppearsIsHeldAndDisappears) {
    auto click = add_event("click", {"pinch"});
    frame();
    EXPECT_TRUE(click->log.empty());

    hand.script->set("Left", "pinch", true);
    frame();
    EXPECT_EQ(click->log, (Log{"activated pinch Left", "update"}));
    auto pinch = only(click->held);
    ASSERT_NE(pinch, nullptr);
    EXPECT_EQ(pinch->get_frames_held(), 1);  // updated in the frame that created it

    frame();
    frame();
    // One update per frame since activation: frames 1, 2 and 3.
    EXPECT_EQ(click->updates, 3);
    EXPECT_EQ(only(click->held), pinch);  // held, not re-created
    EXPECT_EQ(pinch->get_frames_held(), 3);

    click->log.clear();
    hand.script->set("Left", "pinch", false);
    frame();
    EXPECT_EQ(click->log, (Log{"deactivated pinch Left"}));  // no update once inactive
    // Trace of the count: the frame that turned pinch false still updated the gesture, taking it
    // from 3 to 4, without updating the event. This later frame leaves it at 4 because an ended
    // gesture is no longer updated.
    frame();
    EXPECT_EQ(pinch->get_frames_held(), 4);

    hand.script->set("Left", "pinch", true);
    frame();
    auto again = only(click->held);
    // A new activation builds a new Gesture object, whose count starts again at 1.
    EXPECT_NE(again, pinch);
    EXPECT_EQ(again->get_frames_held(), 1);
}

// A gesture whose first update returns false is created and ended in the same frame. Both notices
// reach talk before any event update. talk itself is never updated because it is inactive by then.
// always is updated because its forced state is true, although it listens to no gesture.
TEST(ModelOneFrame, GestureCreatedAndEndedInOneFrameNotifiesBothBeforeUpdates) {
    // A gesture that holds for one frame only, as a spoken command does.
    struct OneFrameGesture : Gesture {
        using Gesture::Gesture;
        bool update() override {
            Gesture::update();
            return false;
        }
    };
    FakeModality fake({"speech"});
    ModuleSettings settings = fake.type->settings();
    // Only the gesture class is swapped; the fake's detector and trackers are kept.
    settings.gesture_class = gesture_class_of<OneFrameGesture>();
    ModuleType speech(std::move(settings));
    Model model;
    model.add_module("speech", std::make_shared<Module>(speech));
    model.add_gesture("speech", "say", {{"hello", true}});

    // A shared journal records the order of calls across both events, prefixed with their tags. It
    // is attached after switch_events, so set_up entries are not in it.
    Log journal;
    auto always = std::make_shared<RecordingEvent>(NameSet{});
    always->forced_state = true;
    auto talk = std::make_shared<RecordingEvent>(NameSet{"say"});
    // The structured binding copies each shared_ptr and tag pointer, so setting members through
    // event reaches the same objects the model holds.
    for (auto [event, tag] : {std::pair{always, "always"}, std::pair{talk, "talk"}}) {
        event->tag = tag;
        model.switch_events({}, {{tag, event}});
        event->journal = &journal;
    }
    fake.script->set("speech", "hello", true);
    model.process_frame(cv::Mat::zeros(2, 2, CV_8UC3));
    EXPECT_EQ(journal, (Log{"talk: activated say speech", "talk: deactivated say speech",
                            "always: update"}));
}

TEST_F(ModelTest, EventLeavesTheActiveSetWhenItsStateTurnsFalse) {
    auto click = add_event("click", {"pinch"});
    hand.script->set("Left", "pinch", true);
    frame();
    EXPECT_EQ(click->updates, 1);

    // The event switches its own state off from inside its update. It is still updated in this
    // frame and is dropped from the active set after the pass. force_calls stays 0, which shows
    // that being dropped is not a forced deactivation.
    click->on_update = [&] { click->forced_state = false; };
    frame();  // updated once, then dropped after the pass
    frame();
    EXPECT_EQ(click->updates, 2);
    EXPECT_EQ(click->force_calls, 0);

    click->on_update = nullptr;
    click->forced_state.reset();  // would be active, but only a notification brings it back
    frame();
    EXPECT_EQ(click->updates, 2);
    // Right's pinch activates a new gesture, and that notice puts the event back in the active
    // set: updates goes from 2 to 3.
    hand.script->set("Right", "pinch", true);
    frame();
    EXPECT_EQ(click->updates, 3);
}

TEST_F(ModelTest, NewEventIsToldOfEveryActiveGestureAfterItsSetUp) {
    hand.script->set("Left", "pinch", true);
    hand.script->set("Right", "open", false);
    // Gestures are created and tracked even though nothing listens to them.
    frame();  // two gestures active with no event listening
    frame();

    // drag listens only to grab, yet its log names pinch as well: at registration it is told of
    // every active gesture. held still holds a single gesture.
    auto drag = std::make_shared<RecordingEvent>(NameSet{"grab"});
    model.switch_events({}, {{"drag", drag}});
    ASSERT_EQ(drag->log.size(), 3u);
    EXPECT_EQ(drag->log[0], "set_up");
    EXPECT_EQ(Names(drag->log.begin() + 1, drag->log.end()),
              (Names{"activated pinch Left", "activated grab Right"}));
    EXPECT_TRUE(drag->get_state());  // active at once
    frame();
    EXPECT_EQ(drag->updates, 1);
    // 3 = grab Right was created in the first frame, updated in the second, and updated again in
    // this one.
    EXPECT_EQ(only(drag->held)->get_frames_held(), 3);
}

TEST_F(ModelTest, SwitchingAnEventNameReplacesTheOldEventFirst) {
    Log journal;
    auto old_click = add_event("click", {"pinch"});
    old_click->journal = &journal;
    auto new_click = std::make_shared<RecordingEvent>(NameSet{"pinch"});
    new_click->journal = &journal;
    new_click->tag = "new";
    // The removal list is handled before the addition, so the same name is accepted as a
    // replacement rather than refused as a duplicate. The journal shows the old event's
    // force_deactivate coming before the new event's set_up.
    model.switch_events({"click"}, {{"click", new_click}});
    EXPECT_EQ(journal, (Log{"click: force_deactivate", "new: set_up"}));
    EXPECT_EQ(model.get_module_names(), Names{"hand"});  // pinch still listened to
}

TEST_F(ModelTest, DuplicateEventNameIsRefusedBeforeItsSetUp) {
    auto first = add_event("click", {"pinch"});
    auto second = std::make_shared<RecordingEvent>(NameSet{"pinch"});
    try {
        // The duplicate is detected before the second event's set_up, so its log stays empty.
        model.switch_events({}, {{"click", second}});
        FAIL() << "duplicate accepted";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(),
                     "attempt to add an event to the module that has already been added: click");
    }
    EXPECT_TRUE(second->log.empty());
    // Removing "click" reaches only the first event, which shows the refused event was never
    // stored.
    model.switch_events({"click"}, {});
    EXPECT_EQ(first->force_calls, 1);
    EXPECT_EQ(second->force_calls, 0);
}

// Each call must throw RuntimeError with exactly this message, wording included. A call that
// returns normally records a failure and the loop goes on to the next case.
TEST_F(ModelTest, RegistryMisuseMessages) {
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[&] { model.add_gesture("eye", "pinch", {}); },
         "eye module not found. Attempt to add a gesture pinch to invalid module"},
        {[&] { model.remove_gesture("wave"); },
         "Attempt to remove a gesture that has not been added to the Module: wave"},
        {[&] { model.switch_events({"scroll"}, {}); },
         "attempt to remove an event to the module that has not been added: scroll"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST_F(ModelTest, ModeChangeKeepsSharedGesturesAndTheirModule) {
    auto click = add_event("click", {"pinch"});
    auto drag = add_event("drag", {"pinch", "grab"});
    hand.script->set("Left", "pinch", true);
    // With open true, grab (open false) stays inactive, so only pinch is live.
    hand.script->set("Left", "open", true);
    frame();
    auto pinch = only(click->held);
    const int detector_calls = hand.script->calls;

    auto scroll = std::make_shared<RecordingEvent>(NameSet{"pinch"});
    // Each removed event gets exactly one force_deactivate, and scroll is told of the live pinch
    // during the same switch.
    model.switch_events({"click", "drag"}, {{"scroll", scroll}});
    EXPECT_EQ(click->force_calls, 1);
    EXPECT_EQ(drag->force_calls, 1);
    EXPECT_EQ(only(scroll->held), pinch);  // told of the live gesture at registration
    EXPECT_EQ(model.get_module_names(), Names{"hand"});

    frame();
    EXPECT_EQ(hand.script->calls, detector_calls + 1);  // the same module keeps running
    EXPECT_EQ(only(scroll->held), pinch);               // kept, not re-created
    // 2 = created in the first frame, then updated once after the switch: the gesture survived the
    // mode change.
    EXPECT_EQ(pinch->get_frames_held(), 2);
    EXPECT_EQ(scroll->updates, 1);

    // "grab" went with its last event.
    EXPECT_EQ(hand_module->get_currently_used_primitives(), Names{"pinch"});
    // grab was dropped from the registry together with drag, its last listener, so removing it
    // again throws.
    EXPECT_THROW(model.remove_gesture("grab"), RuntimeError);
}

TEST_F(ModelTest, RemovingTheLastEventDropsTheModuleAndTheGestureEndsQuietly) {
    auto click = add_event("click", {"pinch"});
    hand.script->set("Left", "pinch", true);
    frame();
    auto pinch = only(click->held);
    // click was pinch's only listener, so pinch is dropped along with it.
    model.switch_events({"click"}, {});
    // "grab" has no listener either, but was never listened to, so it stays with its module.
    EXPECT_EQ(model.get_module_names(), Names{"hand"});
    // Removing grab leaves the module with no gestures, and the module is dropped.
    model.remove_gesture("grab");
    EXPECT_TRUE(model.get_module_names().empty());

    click->log.clear();
    frame();  // the dropped module's tracker was reset: the gesture ends at this update
    frame();
    // 2 = the creation frame plus one last update in the next frame, where the gesture ended. The
    // frame after that leaves the count alone.
    EXPECT_EQ(pinch->get_frames_held(), 2);
    // The ending is not reported to click, because the gesture's name is no longer registered.
    EXPECT_TRUE(click->log.empty());
}

TEST_F(ModelTest, WithoutModulesActiveGesturesAndEventsStillRun) {
    auto click = add_event("click", {"pinch"});
    hand.script->set("Left", "pinch", true);
    frame();
    auto pinch = only(click->held);
    // Removing both gestures by name drops the hand module, while the pinch gesture and the click
    // event stay alive.
    model.remove_gesture("pinch");
    model.remove_gesture("grab");
    ASSERT_TRUE(model.get_module_names().empty());

    click->log.clear();
    auto result = model.process_frame(image);
    // With no modules left, process_frame still returns data, with no body parts in it.
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->get_bodyparts().empty());
    EXPECT_EQ(pinch->get_frames_held(), 2);  // updated, and ended: its tracker was reset
    // Its name is no longer registered, so the still-active event is not told, only run.
    EXPECT_EQ(click->log, Log{"update"});
}

TEST_F(ModelTest, UnknownGestureNamesAreForgottenWithAWarning) {
    // "ghost" was never added to any module.
    auto click = add_event("click", {"ghost", "pinch"});
    ::testing::internal::CaptureStdout();
    // Removing an event whose name list includes an unknown gesture only prints a warning on
    // stdout naming it, and does not throw.
    EXPECT_NO_THROW(model.switch_events({"click"}, {}));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ghost"), std::string::npos) << out;
    // The bad name did not keep "pinch" behind, and later switches work.
    auto scroll = add_event("scroll", {"ghost"});
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(model.switch_events({"scroll"}, {}));
    ::testing::internal::GetCapturedStdout();
    // pinch was forgotten as well, so the unknown name did not stop the cleanup of the names after
    // it.
    EXPECT_THROW(model.remove_gesture("pinch"), RuntimeError);
}

TEST_F(ModelTest, EveryStepOfASwitchRunsBeforeTheFirstErrorIsRaised) {
    auto click = add_event("click", {"pinch"});
    auto drag = add_event("drag", {"grab"});
    hand.script->set("Left", "pinch", true);
    frame();
    // click will throw from force_deactivate and broken will throw from set_up; the switch should
    // still finish every step.
    click->throw_in_force = true;

    auto broken = std::make_shared<RecordingEvent>(NameSet{"pinch"});
    broken->throw_in_set_up = true;
    auto scroll = std::make_shared<RecordingEvent>(NameSet{"grab"});
    try {
        model.switch_events({"click", "drag"}, {{"broken", broken}, {"scroll", scroll}});
        FAIL() << "the failing force_deactivate was swallowed";
    } catch (const RuntimeError& e) {
        // The error raised is the one from click's force_deactivate, the first step to fail.
        EXPECT_STREQ(e.what(), "button stuck");
    }
    EXPECT_EQ(drag->force_calls, 1);           // removal went on after the failing event
    EXPECT_EQ(scroll->log.front(), "set_up");  // so did registration
    const int click_updates = click->updates;
    frame();
    // click is gone from the model even though its deactivation threw.
    EXPECT_EQ(click->updates, click_updates);  // a removed event never runs again
    // "pinch" lost its last listener despite the errors; "grab" is kept for scroll.
    EXPECT_THROW(model.remove_gesture("pinch"), RuntimeError);
    // A new event can be registered under "click", so the failed removal still freed the name.
    model.switch_events({}, {{"click", std::make_shared<RecordingEvent>(NameSet{})}});
}

TEST_F(ModelTest, AFailingModuleResetDoesNotStopThePruning) {
    struct FailingReset : Module {
        using Module::Module;
        // The base reset runs before the throw, so the module is still reset.
        void reset() override {
            Module::reset();
            throw RuntimeError("recogniser did not stop");
        }
    };
    FakeModality speech({"speech"});
    model.add_module("speech", std::make_shared<FailingReset>(*speech.type));
    model.add_gesture("speech", "say", {{"hello", true}});
    add_event("talk", {"say"});
    add_event("click", {"pinch", "grab"});
    // Removing talk drops the speech module, whose reset throws. The error is raised, but the
    // pruning goes on and drops hand as well, since click was the last listener of pinch and grab.
    EXPECT_THROW(model.switch_events({"talk", "click"}, {}), RuntimeError);
    EXPECT_TRUE(model.get_module_names().empty());
}

}  // namespace
}  // namespace vantor::model_test
