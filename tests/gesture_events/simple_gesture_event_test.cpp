// The base every event shares: trigger binding with its checks, the body-part mapping and
// the gesture slots.
#include "gesture_events/simple_gesture_event.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "event_driver.hpp"

namespace vantor::simple_gesture_event_test {
namespace {

using testing::call;
using testing::EventDriver;

// Active while the "hand" slot of "fist" holds a gesture; fires "ping" with the held gesture's
// body part on each update.
class ProbeEvent : public SimpleGestureEvent {
  public:
    // Declares one gesture ("fist") and the argument counts each trigger is fired with: ping with
    // 1, level with 1 or with 0, reset with 0. It also declares two body-part types. The slots
    // start empty, as null, so slot_ finds the key.
    ProbeEvent()
        : SimpleGestureEvent({"fist"}, {{"ping", {1}}, {"level", {1, 0}}, {"reset", {0}}},
                             {"hand", "off_hand"}) {
        gestures_["hand"]["fist"] = nullptr;
        gestures_["off_hand"]["fist"] = nullptr;
    }
    // Needs the hand slot filled; the driver calls update only while check_state_ leaves the state
    // true.
    void update() override { fire_("ping", {slot_("hand", "fist")->get_bodypart_name()}); }
    // Counts check_state_ calls, so tests can see which notifications re-check the state.
    int checks = 0;
    // Fires ping with no arguments, a count not declared for it.
    bool call_outside_forms() { return fire_("ping"); }

  protected:
    // Active exactly while the hand/fist slot holds a gesture.
    void check_state_() override {
        ++checks;
        state_ = slot_("hand", "fist") != nullptr;
    }
};

// Leaves both abstract operations to the base.
class BareEvent : public SimpleGestureEvent {
  public:
    // Overrides neither update nor check_state_, so the base versions run.
    BareEvent() : SimpleGestureEvent({}, {}, {}) {}
};

// A binding call that names an undefined trigger stores nothing: "ping" keeps its first handler. A
// later valid call adds "reset" without dropping "ping". An empty map is accepted.
TEST(SimpleGestureEvent, TriggerBindingStoresAllOrNothing) {
    auto event = std::make_shared<ProbeEvent>();
    std::vector<std::string> seen;
    // Each handler appends its tag, so `seen` shows which handler ran.
    const auto record = [&](std::string tag) {
        return [&seen, tag](const ValueList&) { seen.push_back(tag); };
    };
    event->set_trigger_functions({});
    event->set_trigger_functions({{"ping", record("first")}});
    try {
        event->set_trigger_functions({{"ping", record("second")}, {"pong", record("x")}});
        ADD_FAILURE();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.parts(), (std::vector<std::string>{"Unable to add trigger to event. ", "pong",
                                                       " not defined in event class."}));
    }
    event->set_trigger_functions({{"reset", record("reset")}});
    // The earlier "ping" binding survives the refused call and the later one.
    EventDriver driver;
    // The driver binds no triggers itself here, so only the handlers bound above exist.
    driver.add(event, {{"Right", "hand"}, {"Left", "off_hand"}}, {});
    // Right maps to "hand", so holding fist fills the slot, activates the event and fires ping
    // once.
    driver.frame({{"Right", "fist"}});
    EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
}

// An arity is accepted only when every declared argument count lies within [min, max], with no max
// meaning no upper bound. For level (1 or 0), {1, 1} misses 0 and {0, 0} misses 1.
TEST(SimpleGestureEvent, ArityIsCheckedAgainstEveryFormAtBinding) {
    struct Case {
        std::string trigger;
        TriggerArity arity;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"ping", {1, 1}, true},
        {"ping", {0, 2}, true},
        {"ping", {0, std::nullopt}, true},
        {"ping", {0, 0}, false},
        {"ping", {2, 3}, false},
        {"level", {0, 1}, true},
        {"level", {1, 1}, false},
        {"level", {0, 0}, false},
        {"reset", {0, 1}, true},
        {"reset", {1, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        ProbeEvent event;
        const TriggerFunctions funcs = {{c.trigger, [](const ValueList&) {}}};
        try {
            event.set_trigger_functions(funcs, {{c.trigger, c.arity}});
            // min_args is streamed only to tell the cases apart on failure.
            EXPECT_TRUE(c.accepted) << c.trigger << " " << c.arity.min_args;
        } catch (const RuntimeError& e) {
            EXPECT_FALSE(c.accepted) << c.trigger << " " << c.arity.min_args;
            EXPECT_EQ(e.parts().at(0), "Unable to bind trigger ");
            EXPECT_EQ(e.parts().at(1), c.trigger);
        }
    }
    ProbeEvent event;
    try {
        event.set_trigger_functions({{"level", [](const ValueList&) {}}}, {{"level", {1, 1}}});
        ADD_FAILURE();
    } catch (const RuntimeError& e) {
        // The message lists every declared count and the handler's arity.
        EXPECT_STREQ(e.what(),
                     "Unable to bind trigger level: the event calls it with 1 and 0 argument(s), "
                     "but the handler function takes 1");
    }
    // Firing with a count not declared for the trigger raises AssertionError.
    EXPECT_THROW(event.call_outside_forms(), AssertionError);
}

// Extra entries, such as "head" to "extra", are allowed, but every declared type must be mapped.
// The error shows the expected and given types as brace-enclosed sets.
TEST(SimpleGestureEvent, BodypartMappingMustCoverEveryType) {
    ProbeEvent event;
    event.set_bodypart_names({{"Left", "hand"}, {"Right", "off_hand"}, {"head", "extra"}});
    try {
        event.set_bodypart_names({{"Left", "hand"}});
        ADD_FAILURE();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.parts(), (std::vector<std::string>{"Unable to add bodypart names to event. ",
                                                       "{'hand', 'off_hand'}", " expected, but ",
                                                       "{'hand'}", " given"}));
    }
}

TEST(SimpleGestureEvent, SlotsFollowMappedGesturesOnly) {
    EventDriver driver({"Left", "Right", "head"});
    auto event = std::make_shared<ProbeEvent>();
    // Both hands feed the "hand" slots; "head" maps to a type the event keeps no slots for.
    driver.add(event, {{"Left", "hand"}, {"Right", "hand"}, {"eye", "off_hand"}, {"head", "x"}},
               {"ping"});
    // No gesture has been held yet, so the event is inactive.
    EXPECT_FALSE(driver.active());
    // Baseline taken after add, which may already have checked the state.
    const int checks = event->checks;
    // Builds a gesture with the given name whose predicate is always true, tracked on `bodypart`.
    const auto on = [](const std::string& bodypart, const std::string& name) {
        return std::make_shared<Gesture>(
            name, [](const std::shared_ptr<Position>&) { return true; },
            std::make_shared<PositionTracker>(bodypart,
                                              position_factory_of<testing::FakePosition>()));
    };
    // Three gestures the event must ignore: a body part mapped to a type without slots, a gesture
    // it does not use, and an unmapped body part.
    for (const auto& gesture : {on("head", "fist"), on("Left", "wave"), on("neck", "fist")}) {
        event->notify_gesture_activated(gesture);
        event->notify_gesture_deactivated(gesture);
    }
    EXPECT_EQ(event->checks, checks) << "ignored gestures must not re-check the state";
    // A mapped fist is taken in, and so is its release, each re-checking the state once.
    event->notify_gesture_activated(on("Left", "fist"));
    EXPECT_EQ(event->checks, checks + 1);
    event->notify_gesture_deactivated(on("Right", "fist"));
    EXPECT_EQ(event->checks, checks + 2);
    driver.frame({{"head", "fist"}, {"Left", "wave"}});
    EXPECT_TRUE(driver.take().empty());

    driver.frame({{"Left", "fist"}});
    driver.frame({{"Left", "fist"}, {"Right", "fist"}});
    // The shared slot keeps the most recently activated gesture, so the second frame pings with
    // "Right".
    EXPECT_EQ(driver.take(), (std::vector{call("ping", {"Left"}), call("ping", {"Right"})}));
    // Either hand letting go empties the shared slot although the other still holds on.
    driver.frame({{"Right", "fist"}});
    EXPECT_FALSE(driver.active());
    EXPECT_TRUE(driver.take().empty());
}

// The base update throws NotImplementedError with an empty message; get_state also throws it for
// an event that overrides neither operation.
TEST(SimpleGestureEvent, AbstractOperationsFailWithoutMessage) {
    BareEvent event;
    try {
        event.update();
        ADD_FAILURE();
    } catch (const NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "");
    }
    EXPECT_THROW(event.get_state(), NotImplementedError);
}

}  // namespace
}  // namespace vantor::simple_gesture_event_test
