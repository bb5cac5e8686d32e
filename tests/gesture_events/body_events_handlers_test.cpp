// The body events bound to their real handlers as the default events.json binds them, over the
// recording input backend: whatever phase an event is removed in, no key stays down.
#include <gtest/gtest.h>

#include "body_script.hpp"
#include "gesture_event_handlers/body_actions_test_support.hpp"
#include "gesture_event_handlers/gesture_event_handlers.hpp"
#include "gesture_events/gesture_events.hpp"
#include "tools/json_editors/event_editor.hpp"

namespace vantor::body_events_handlers_test {
namespace {

using testing::Holds;
using testing::kDownButton;
using testing::kDownTarget;
using testing::kHandHigh;
using testing::kLeft;
using testing::kLeftTarget;
using Strings = std::vector<std::string>;

// The held-key names as the recording input reports them.
constexpr const char* kUpKey = "scan e0 0x48";
constexpr const char* kLeftKey = "scan e0 0x4b";
constexpr const char* kSKey = "scan 0x1f";
constexpr const char* kEKey = "scan 0x12";

// A default events.json entry built and bound as the event mapper does, driven frame by frame,
// its keys sent through a stepped dispatcher.
struct HandlerRig {
    // The constructor body runs after every member is built, the temporary data folder included.
    // So these test intervals are in the config before add() makes an event.
    HandlerRig() { testing::set_body_intervals(data); }

    // Builds the named default events.json entry. Its "type" picks the event factory, which is fed
    // the entry's "args", and each trigger is bound to the handler function named by its pair of
    // handler and function names.
    std::shared_ptr<SimpleGestureEvent> add(const std::string& entry_name) {
        const auto entry = EventEditor().get_all_data().at(entry_name);
        auto event =
            GestureEvents::get_event(entry.at("type").get<std::string>())(entry.at("args"));
        TriggerFunctions funcs;
        for (const auto& [trigger, pair] : entry.at("triggers").items()) {
            funcs[trigger] = handlers->get_handler_func(pair.at(0).get<std::string>(),
                                                        pair.at(1).get<std::string>());
        }
        event->set_trigger_functions(funcs);
        driver.add(event, testing::kBodyPart, {});
        return event;
    }
    // What is down once every queued key event has gone out.
    Strings held() {
        keys.sent_after(1.0);
        auto down = keys.input->held();
        // Sorted so the check does not depend on the order keys went down.
        std::sort(down.begin(), down.end());
        return down;
    }

    testing::TempDataDir data;
    testing::RecordedKeys keys;
    std::shared_ptr<testing::OverlayView> view = std::make_shared<testing::OverlayView>();
    // The handlers share the rig's view, key input and dispatcher, so every key they send lands in
    // keys.input.
    std::shared_ptr<GestureEventHandlers> handlers = std::make_shared<GestureEventHandlers>(
        [](std::optional<std::string>) {}, view, keys.input, keys.dispatcher);
    // One tracker, for the "body" body part that kBodyPart maps.
    testing::EventDriver driver{{"body"}};
};

// Frames are 0.25 s apart. After one held frame, one empty frame (0.25 s) is inside the 1 s
// hold-over and the up key stays down. Six empty frames (1.5 s) pass it, and nothing is held.
TEST(BodyEventsWithHandlers, NoKeyStaysDownWhateverPhaseTheEventIsRemovedIn) {
    struct Script {
        std::string name;
        std::string entry;
        std::vector<Holds> frames;
        Strings held_before_removal;
    };
    const Holds none;
    const std::vector<Script> scripts = {
        {"key-down exercise held", "exercise_walking", {{kLeft}}, {kUpKey}},
        {"key-down exercise in its hold-over", "exercise_walking", {{kLeft}, none}, {kUpKey}},
        {"key-down exercise after its release",
         "exercise_walking",
         {{kLeft}, none, none, none, none, none, none},
         {}},
        {"key-press exercise mid-repetition", "exercise_squat", {{testing::kSquat}}, {}},
        {"key-down target touched",
         "extremity_right_hand_high",
         {{kHandHigh}, {kHandHigh}},
         {kEKey}},
        {"key-down target left", "extremity_right_hand_high", {{kHandHigh}, none}, {}},
        {"walking mid-walk", "extremity_walking", {{kLeft}}, {kUpKey}},
        {"walking in the hold-over", "extremity_walking", {{kLeft}, none}, {kUpKey}},
        // The switch lets the up key go; the held left key comes with the next hold.
        {"walking after a key switch", "extremity_walking", {{kLeft}, {kLeft, kLeftTarget}}, {}},
        {"walking after a key switch and a hold",
         "extremity_walking",
         {{kLeft}, {kLeft, kLeftTarget}, {kLeft}, {kLeft}},
         {kLeftKey}},
        {"Mode 1 mid-walk with a button held",
         "gamepad_mode_1",
         {{kLeft, kDownButton}},
         {kSKey, kUpKey}},
        {"Mode 1 after a key switch, in the hold-over",
         "gamepad_mode_1",
         {{kLeft}, {kLeft, kLeftTarget}, {kLeft}, {kLeft}, none},
         {kLeftKey}},
        {"Mode 2 walking on a touched target",
         "gamepad_mode_2",
         {{kLeft, kLeftTarget}},
         {kLeftKey}},
        {"Mode 2 target left, in the hold-over",
         "gamepad_mode_2",
         {{kLeft, kLeftTarget}, {kLeft}, none},
         {kLeftKey}},
        {"Mode 3 walking target held as a button",
         "gamepad_mode_3",
         {{kDownTarget}, {kDownTarget, kLeft}},
         {"scan e0 0x50", kUpKey}},
    };
    // Each script gets a fresh rig, so no key, setting or event carries over from the script
    // before.
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.name);
        HandlerRig rig;
        rig.add(s.entry);
        for (const auto& holds : s.frames) rig.driver.frame(holds, testing::kBodyFrame);
        auto expected = s.held_before_removal;
        std::sort(expected.begin(), expected.end());
        // First the keys the script should leave down, proving the removal below has something to
        // let go of.
        EXPECT_EQ(rig.held(), expected);
        rig.driver.remove();
        // Whatever phase the removal came in, every key is up once the queue has drained.
        EXPECT_EQ(rig.held(), Strings{});
    }
}

}  // namespace
}  // namespace vantor::body_events_handlers_test
