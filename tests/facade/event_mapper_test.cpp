// events.json entries become live events bound to handler functions; a bad entry leaves the
// model as it was.
#include "event_mapper.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/model.hpp"
#include "mode_data.hpp"
#include "platform/recording/recording_input.hpp"

namespace vantor::event_mapper_test {
namespace {

using Json = nlohmann::ordered_json;
using Names = std::unordered_set<std::string>;

// Shared fixture: each test gets its own data directory, a fake hand module, a recording view and
// input, and an empty model, so a test sees only the press, release and mode-request calls it
// causes itself.
class EventMapperTest : public ::testing::Test {
  protected:
    // The mode data is written in the constructor, so the files are in place before any mapper or
    // handler registry in a test is made.
    EventMapperTest() { testing::write_mode_data(data_); }

    // Each call makes a fresh handler registry whose mode-change callback only records its
    // argument in requests_, and binds a new mapper to it; the test case loop relies on this to
    // get a mapper made after events.json was rewritten.
    std::unique_ptr<EventMapper> make_mapper() {
        handlers_ = std::make_shared<GestureEventHandlers>(
            [this](std::optional<std::string> mode) { requests_.push_back(mode); }, view_, system_);
        return std::make_unique<EventMapper>(handlers_);
    }

    // One frame through the model; which gestures are active comes from hand_'s script, so tests
    // set the script before calling this.
    void frame() { model_.process_frame(cv::Mat(4, 4, CV_8UC3)); }

    testing::TempDataDir data_;
    // Counts the module instances it creates in created, which the first test checks to be one for
    // two events.
    testing::ScopedFakeModule hand_;
    std::shared_ptr<testing::RecordingHandlerView> view_ =
        std::make_shared<testing::RecordingHandlerView>();
    std::shared_ptr<platform::RecordingInput> system_ =
        std::make_shared<platform::RecordingInput>();
    std::shared_ptr<GestureEventHandlers> handlers_;
    // Every mode request reaches here in order; an empty optional is what the switch event sends
    // when the hand closes.
    std::vector<std::optional<std::string>> requests_;
    // Declared last, so it is destroyed first, before the handlers and the fake module it uses.
    Model model_;
};

// The pinch holds the left button through "click"; the closed hand makes "switch" ask for a mode
// with no name.
TEST_F(EventMapperTest, BuiltEventsDriveTheirHandlersAndReleaseWhenRemoved) {
    auto mapper = make_mapper();
    mapper->switch_events_in_model(model_, {}, {"click", "switch"});
    EXPECT_EQ(model_.get_event_names(), (Names{"click", "switch"}));
    // Both events use the hand, and the model shares one module instance between them.
    EXPECT_EQ(hand_.created, 1);

    hand_.script().set("Right", "index_pinched", true);
    frame();
    EXPECT_EQ(system_->held(), (std::vector<std::string>{"button left"}));

    hand_.script().set("Right", "hand_closed", true);
    frame();
    // The pinch is still scripted as active, so only the hand_closed gesture can account for this
    // single request.
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_FALSE(requests_[0].has_value());

    // Removing the pressed event ends its press; the module stays for the other event.
    mapper->switch_events_in_model(model_, {"click"}, {});
    EXPECT_TRUE(system_->held().empty());
    EXPECT_EQ(model_.get_event_names(), (Names{"switch"}));
    EXPECT_EQ(model_.get_module_names(), (Names{"hand"}));

    // Emptying the model drops the module with the last gesture.
    mapper->switch_events_in_model(model_, {"switch"}, {});
    EXPECT_TRUE(model_.get_module_names().empty());
}

TEST_F(EventMapperTest, AnEventThatIsRemovedAndAddedAtOnceIsANewObject) {
    auto mapper = make_mapper();
    mapper->switch_events_in_model(model_, {}, {"click"});
    hand_.script().set("Right", "index_pinched", true);
    frame();
    // Removal runs before addition, so the old object ends its press and the new object is built
    // from the entry again.
    mapper->switch_events_in_model(model_, {"click"}, {"click"});
    // The old press was ended; the new event sees the pinch that is still active.
    EXPECT_EQ(model_.get_event_names(), (Names{"click"}));
    const auto calls = system_->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "button left up"), calls.end());
}

// Builds an entry for a head event with the given arguments and triggers; head events need this
// mapping, which testing::hand_event does not give.
Json head_event(const std::string& type, Json args, Json triggers) {
    return {{"type", type},
            {"args", std::move(args)},
            {"bodypart_names_to_type", {{"head", "head"}}},
            {"triggers", std::move(triggers)}};
}

// A malformed entry, the label shown in the trace when it fails, and a piece of text that the
// thrown message must contain.
struct BadEntry {
    const char* label;
    Json entry;
    const char* message_part;
};

// Each case pairs one malformed entry with the valid "click" entry; the load must throw, and it
// must leave the model without events or modules, so no part of a load that fails is kept.
TEST_F(EventMapperTest, ABadEntryFailsTheLoadAndNothingReachesTheModel) {
    const Json hand = {{"Right", "hand"}};
    const BadEntry cases[] = {
        {"missing type",
         {{"args", Json::object()}, {"bodypart_names_to_type", hand}, {"triggers", Json::object()}},
         "\"type\""},
        {"missing triggers",
         {{"type", "ScrollEvent"}, {"args", Json::object()}, {"bodypart_names_to_type", hand}},
         "\"triggers\""},
        {"unknown type", testing::hand_event("NoSuchEvent", Json::object(), Json::object()),
         "Attempt to get an undefined event :"},
        {"unknown argument", testing::hand_event("ScrollEvent", {{"speed", 2}}, Json::object()),
         "speed"},
        {"unknown handler",
         testing::hand_event("ScrollEvent", Json::object(), {{"scroll", {"Nobody", "scroll"}}}),
         "Attempt to get an undefined event handler:"},
        {"unknown function",
         testing::hand_event("ScrollEvent", Json::object(), {{"scroll", {"AOIMouse", "fly"}}}),
         "Attempt to get an undefined event handler function:fly from AOIMouse"},
        {"three names for a trigger",
         testing::hand_event("ScrollEvent", Json::object(),
                             {{"scroll", {"AOIMouse", "scroll", "twice"}}}),
         "two texts"},
        {"unknown trigger",
         testing::hand_event("ScrollEvent", Json::object(), {{"spin", {"AOIMouse", "scroll"}}}),
         "Unable to add trigger to event. "},
        // The event moves with two numbers; a click takes none: refused when the mode loads,
        // not on the first frame with a hand.
        {"binding that takes other arguments",
         testing::hand_event("HandActiveEvent", Json::object(),
                             {{"move", {"AOIMouse", "left_click"}}}),
         "Unable to bind trigger move"},
        // Triggers an event calls without testing must be bound, or the event would go live
        // calling nothing (or holding a press nobody lifts).
        {"nose tracking without level_change",
         head_event("NoseTrackingEvent", Json::object(), {{"move", {"AOIMouse", "move_cursor"}}}),
         "needs its trigger level_change bound"},
        {"box variant without remove_nose_box",
         head_event("NoseDirectionTrackingEventNoseBox", Json::object(),
                    {{"move", {"DesktopMouse", "move_cursor_relative"}},
                     {"nose_box", {"NoseBox", "show_nose_box"}}}),
         "NoseDirectionTrackingEventNoseBox needs its trigger remove_nose_box"},
        {"nose scroll without scroll",
         head_event("NoseScrollEvent", Json::object(), Json::object()), "needs its trigger scroll"},
        {"press-only expression",
         head_event("OpenMouthEvent", Json::object(), {{"press", {"DesktopMouse", "left_press"}}}),
         "needs its trigger release"},
        {"phrase event without its phrase",
         {{"type", "SpeechEvent"},
          {"args", {{"phrase", "copy"}}},
          {"bodypart_names_to_type", {{"speech", "speech"}}},
          {"triggers", Json::object()}},
         "needs its trigger copy"},
        {"hotkey phrase bound to a function taking no keys",
         {{"type", "SpeechEvent"},
          {"args", {{"phrase", "copy"}, {"hotkey_combo", {"ctrl", "c"}}}},
          {"bodypart_names_to_type", {{"speech", "speech"}}},
          {"triggers", {{"copy", {"DesktopMouse", "left_click"}}}}},
         "Unable to bind trigger copy"},
        {"nose box centre bound to a function taking two numbers",
         {{"type", "MoveNoseBoxEvent"},
          {"args", {{"phrase", "here"}}},
          {"bodypart_names_to_type", {{"speech", "speech"}, {"head", "head"}}},
          {"triggers", {{"here", {"AOIMouse", "move_cursor"}}}}},
         "Unable to bind trigger here"},
        // A body event calls all its triggers: every one left unbound is named at once.
        {"gamepad with only its displays bound",
         {{"type", "GamepadMode1Event"},
          {"args", Json::object()},
          {"bodypart_names_to_type", {{"body", "body"}}},
          {"triggers",
           {{"set_displays", {"GamepadActions", "set_displays"}},
            {"clear", {"GamepadActions", "clear_display"}}}}},
         "GamepadMode1Event needs its triggers walking_triggered, extremity_triggered, held, "
         "walking_released, extremity_released bound"},
        // The gamepad shows a list of circles; the walking handler's display takes none.
        {"gamepad displays bound to the walking handler",
         {{"type", "GamepadMode2Event"},
          {"args", Json::object()},
          {"bodypart_names_to_type", {{"body", "body"}}},
          {"triggers", {{"set_displays", {"ExtremityWalkingActions", "set_displays"}}}}},
         "Unable to bind trigger set_displays"},
        {"body part types not covered",
         {{"type", "ScrollEvent"},
          {"args", Json::object()},
          {"bodypart_names_to_type", {{"Right", "off_hand"}}},
          {"triggers", Json::object()}},
         "Unable to add bodypart names to event. "},
    };
    // Each case writes its entry under the name "bad" into a fresh copy of events.json; the data
    // from earlier cases is not restored, and it does not have to be, since every case replaces
    // the same key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto events = testing::read_data_file(data_, "events.json");
        events["bad"] = c.entry;
        testing::write_data_file(data_, "events.json", events);
        // The mapper is made after the file is written, so it reads this case's entry whether it
        // loads events.json when it is built or when it switches.
        auto mapper = make_mapper();
        // A second attempt with the same mapper must fail in the same way and must still leave the
        // model empty, so the first failure left nothing behind in the mapper.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                // "click" is listed before "bad" and is valid, yet it must not reach the model
                // either.
                mapper->switch_events_in_model(model_, {}, {"click", "bad"});
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
                    << e.what();
            }
            EXPECT_TRUE(model_.get_event_names().empty());
            EXPECT_TRUE(model_.get_module_names().empty());
        }
    }
}

// A name with no entry in events.json is refused as a KeyError, and its message names the missing
// entry.
TEST_F(EventMapperTest, AnEventNameThatEventsJsonLacksIsAKeyErrorNamingIt) {
    auto mapper = make_mapper();
    try {
        mapper->switch_events_in_model(model_, {}, {"nowhere"});
        FAIL() << "no error";
    } catch (const KeyError& e) {
        EXPECT_NE(std::string(e.what()).find("nowhere"), std::string::npos);
    }
}

// The arity table is static; each pair listed here must have an entry in it and must also resolve
// through a real registry to a function that can be called.
TEST(HandlerArities, EveryPublishedRangeBelongsToAFunctionThatResolves) {
    testing::TempDataDir data;
    auto view = std::make_shared<testing::RecordingHandlerView>();
    GestureEventHandlers handlers([](std::optional<std::string>) {}, view,
                                  std::make_shared<platform::RecordingInput>());
    // The registry is given "idle" as its only mode name first, because the ModeChange pair below
    // takes that mode name as its function.
    handlers.set_mode_names({"idle"});
    const std::pair<const char*, const char*> pairs[] = {
        {"DesktopMouse", "move_cursor"},
        {"AOIMouse", "scroll"},
        {"AOIMouse", "left_click"},
        {"AreaOfInterest", "update_spacing_level"},
        {"MonitorTracker", "change_monitor"},
        {"DesktopTouch", "press"},
        {"DesktopPenInput", "update_pressure"},
        {"NoseBox", "update_nose_box_centre"},
        {"ModeChange", "idle"},
        {"IterativeModeChange", "next"},
    };
    for (const auto& [handler, function] : pairs) {
        SCOPED_TRACE(std::string(handler) + "." + function);
        const auto arity = GestureEventHandlers::get_handler_func_arity(handler, function);
        ASSERT_TRUE(arity.has_value());
        auto fn = handlers.get_handler_func(handler, function);
        // One argument too many is refused by the function itself.
        if (arity->max_args) {
            EXPECT_THROW(fn(ValueList(*arity->max_args + 1, Value(0.5))), TypeError);
        }
    }
    // A function the handler lacks has no arity, so the lookup gives an empty optional, not an
    // exception.
    EXPECT_FALSE(GestureEventHandlers::get_handler_func_arity("AOIMouse", "fly"));
}

}  // namespace
}  // namespace vantor::event_mapper_test
