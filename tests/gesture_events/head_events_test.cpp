// The head and speech events: the nose places, nudges, scrolls and zooms; a held expression
// clicks; a spoken phrase fires its trigger or re-centres the nose box.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "event_driver.hpp"
#include "gesture_events/mouth_trigger_event.hpp"
#include "gesture_events/move_nose_box_event.hpp"
#include "gesture_events/nose_direction_tracking_event.hpp"
#include "gesture_events/nose_scroll_event.hpp"
#include "gesture_events/nose_tracking_event.hpp"
#include "gesture_events/nose_zoom_event.hpp"
#include "gesture_events/speech_event.hpp"

namespace vantor::head_events_test {
namespace {

using testing::call;
using testing::Call;
using testing::EventDriver;
using testing::Frame;
using testing::Holds;
using testing::set_setting;
using testing::TempDataDir;

// These map each body part to the name the event is bound under. MoveNoseBoxEvent also needs the
// speech part, because it listens for a phrase.
const BodypartNames kHead = {{"head", "head"}};
const BodypartNames kHeadAndSpeech = {{"head", "head"}, {"speech", "speech"}};

// head() and said() build Holds entries: a head gesture, or a recognised phrase on the speech
// part.
std::pair<std::string, std::string> head(const std::string& gesture) { return {"head", gesture}; }
std::pair<std::string, std::string> said(const std::string& phrase) { return {"speech", phrase}; }

// The nose position comes from the head's nose_point landmark, given as x and y.
void place_nose(EventDriver& driver, double x, double y) {
    driver.set_landmarks("head", {{"nose_point", {x, y}}});
}

// The nose-box calls take the nose position as one argument, a two-element ValueList.
Value point(double x, double y) { return Value(ValueList{x, y}); }

// A frame with the nose at a place: what is held and the calls expected.
struct NoseFrame {
    double x;
    double y;
    Holds holds;
    std::vector<Call> expect;
};

// The nose is placed before each frame, so the event reads that frame's position. Each frame's
// calls are compared exactly, in order, and frames are numbered from 1 in the trace.
void run_nose_frames(EventDriver& driver, const std::vector<NoseFrame>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        place_nose(driver, frames[i].x, frames[i].y);
        driver.frame(frames[i].holds);
        EXPECT_EQ(driver.take(), frames[i].expect);
    }
}

// A move carries the nose point itself, e.g. (0.25, 0.6). Removal always gives level_change, even
// when no face was ever seen, and never gives a move.
TEST(NoseTrackingEvent, MovesWithEveryFrameOfAFaceAndLeavesTheAreaOnRemoval) {
    const auto face = head("nose_position_gesture");
    struct Script {
        std::string name;
        std::vector<NoseFrame> frames;
        std::vector<Call> on_remove;
    };
    const std::vector<Script> scripts = {
        {"one move per frame with a face, none once it is lost",
         {{0.25, 0.6, {face}, {call("move", {0.25, 0.6})}},
          {0.5, 0.5, {face}, {call("move", {0.5, 0.5})}},
          {0.5, 0.5, {}, {}}},
         {call("level_change")}},
        {"removal while a face is seen: level_change and no move",
         {{0.25, 0.6, {face}, {call("move", {0.25, 0.6})}}},
         {call("level_change")}},
        {"removal without ever seeing a face still leaves the area",
         {{0.25, 0.6, {}, {}}},
         {call("level_change")}},
    };
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.name);
        EventDriver driver({"head"});
        driver.add(std::make_shared<NoseTrackingEvent>(), kHead, {"move", "level_change"});
        run_nose_frames(driver, s.frames);
        driver.remove();
        EXPECT_EQ(driver.take(), s.on_remove);
    }
}

// A wrong landmark name (nose_tip) or a nose_point with only one coordinate gives no move, and no
// error reaches the test.
TEST(NoseTrackingEvent, APositionWithoutANosePointMovesNothing) {
    EventDriver driver({"head"});
    driver.add(std::make_shared<NoseTrackingEvent>(), kHead, {"move", "level_change"});
    driver.set_landmarks("head", {{"nose_tip", {0.5, 0.5}}});
    driver.frame({head("nose_position_gesture")});
    driver.set_landmarks("head", {{"nose_point", {0.5}}});
    driver.frame({head("nose_position_gesture")});
    EXPECT_TRUE(driver.take().empty());
}

TEST(MouthTriggerEvent, ClicksAtTheCountAndReleasesAtTheEnd) {
    TempDataDir data;
    const auto smile = head("smiling_gesture");
    const std::vector<std::string> all = {"click", "press", "release"};
    struct Script {
        std::string name;
        // count is written to trigger_count, and triggers lists the trigger names bound for the
        // script. on_remove defaults to nothing.
        int count;
        std::vector<std::string> triggers;
        std::vector<Frame> frames;
        std::vector<Call> on_remove = {};
    };
    // A trace of the interrupted hold with count 3: smiles in frames 1, 2 and 4 reach the count in
    // frame 4 and click, because frame 3 neither resets nor releases. The release in frame 5
    // restarts counting, so frames 6 to 8 click again at 8. With only release bound, nothing fires
    // at the count, but the release still comes once the count was reached.
    const std::vector<Script> scripts = {
        {"a count of 1 clicks in the first frame",
         1,
         all,
         {{{smile}, {call("click")}}, {{smile}, {}}, {{}, {call("release")}}, {{}, {}}}},
        {"an interrupted hold keeps counting; the release starts the count again",
         3,
         all,
         {{{smile}, {}},
          {{smile}, {}},
          {{}, {}},
          {{smile}, {call("click")}},
          {{}, {call("release")}},
          {{smile}, {}},
          {{smile}, {}},
          {{smile}, {call("click")}}}},
        {"press when click is unbound",
         2,
         {"press", "release"},
         {{{smile}, {}}, {{smile}, {call("press")}}, {{}, {call("release")}}}},
        {"click wins over press", 1, all, {{{smile}, {call("click")}}, {{}, {call("release")}}}},
        {"only release: nothing at the count, release after it",
         2,
         {"release"},
         {{{smile}, {}}, {{}, {}}, {{smile}, {}}, {{smile}, {}}, {{}, {call("release")}}}},
        {"a long hold clicks and releases once",
         2,
         all,
         {{{smile}, {}},
          {{smile}, {call("click")}},
          {{smile}, {}},
          {{smile}, {}},
          {{smile}, {}},
          {{}, {call("release")}}}},
        {"a press held at removal is left to the handlers' sweep",
         1,
         {"press", "release"},
         {{{smile}, {call("press")}}, {{smile}, {}}}},
        {"other expressions are not watched", 1, all, {{{head("open_mouth_gesture")}, {}}}},
    };
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.name);
        // The count is set before the event is built, so each script gets its own trigger_count.
        set_setting(data, "events/mouth_events/trigger_count", s.count);
        EventDriver driver({"head"});
        // SmilingEvent watches smiling_gesture, as the next test checks. It stands here for the
        // shared counting behaviour of the expression events.
        driver.add(std::make_shared<SmilingEvent>(), kHead, s.triggers);
        testing::run_frames(driver, s.frames);
        driver.remove();
        EXPECT_EQ(driver.take(), s.on_remove);
    }
}

TEST(MouthTriggerEvent, EachExpressionWatchesItsGestureAndTheKeyChangesNothing) {
    TempDataDir data;
    set_setting(data, "events/mouth_events/trigger_count", 1);
    // The constructor argument ("a", "ctrl") changes neither the watched gesture nor the calls:
    // each event still clicks once and releases with empty arguments.
    const std::vector<std::pair<std::shared_ptr<SimpleGestureEvent>, std::string>> cases = {
        {std::make_shared<SmilingEvent>("a"), "smiling_gesture"},
        {std::make_shared<FishFaceEvent>(), "fish_face_gesture"},
        {std::make_shared<OpenMouthEvent>("ctrl"), "open_mouth_gesture"},
        {std::make_shared<RaiseEyeBrowEvent>(), "raise_eye_brow_gesture"},
    };
    for (const auto& [event, gesture] : cases) {
        SCOPED_TRACE(gesture);
        EXPECT_EQ(event->get_all_used_gestures(), NameSet{gesture});
        EventDriver driver({"head"});
        driver.add(event, kHead, {"click", "release"});
        testing::run_frames(driver, {{{head(gesture)}, {call("click")}}, {{}, {call("release")}}});
    }
}

TEST(MouthTriggerEvent, ACountBelowOneIsRefusedNamingTheKey) {
    TempDataDir data;
    // Counts 0 and -2 must throw ValueError with the setting key in its message. ADD_FAILURE runs
    // only if construction did not throw, and it shows the offending value.
    for (const nlohmann::ordered_json& bad :
         {nlohmann::ordered_json(0), nlohmann::ordered_json(-2)}) {
        set_setting(data, "events/mouth_events/trigger_count", bad);
        try {
            SmilingEvent event;
            ADD_FAILURE() << bad.dump();
        } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find("events/mouth_events/trigger_count"),
                      std::string::npos);
        }
    }
    // A non-integer count such as 2.5 is a TypeError, not a ValueError.
    set_setting(data, "events/mouth_events/trigger_count", 2.5);
    EXPECT_THROW(SmilingEvent(), TypeError);
}

TEST(MouthTriggerEvent, APressWithoutAReleaseIsARequiredBinding) {
    TempDataDir data;
    struct Case {
        std::vector<std::string> bound;
        std::vector<std::string> required;
    };
    // release becomes required only when press is bound and click is not. Binding release itself
    // does not remove the requirement, and binding click alongside press removes it, since click
    // takes precedence over press.
    const std::vector<Case> cases = {
        {{}, {}},
        {{"click"}, {}},
        {{"press"}, {"release"}},
        {{"press", "release"}, {"release"}},
        {{"click", "press"}, {}},
    };
    for (const auto& c : cases) {
        OpenMouthEvent event;
        TriggerFunctions funcs;
        // The bound functions do nothing; only the set of bound names matters to
        // required_triggers.
        for (const auto& name : c.bound) funcs[name] = [](const ValueList&) {};
        event.set_trigger_functions(funcs);
        EXPECT_EQ(event.required_triggers(), c.required) << c.bound.size();
    }
}

TEST(MoveNoseBoxEvent, CentresOnTheFaceAtStartAndOnEachPhraseWhileTheFaceIsTracked) {
    const auto face = head("nose_position_gesture");
    const auto phrase = said("centre nose box");
    // The trigger is named after the phrase, and its one argument is the nose point of the frame
    // that centres.
    const auto centre = [](double x, double y) { return call("centre nose box", {point(x, y)}); };
    struct Script {
        std::string name;
        // Frames before the event joins the model.
        std::vector<NoseFrame> before;
        std::vector<NoseFrame> after;
    };
    // In the first script, the face seen before joining does not centre at 0.4. The first frame
    // after add centres at that frame's nose (0.45), and later centring happens only on the
    // phrase. A phrase heard without a face is dropped, not remembered for later.
    const std::vector<Script> scripts = {
        {"built while the face is tracked: one call in the next frame, then only on the phrase",
         {{0.4, 0.5, {face}, {}}},
         {{0.45, 0.5, {face}, {centre(0.45, 0.5)}},
          {0.5, 0.5, {face}, {}},
          {0.5, 0.5, {face, phrase}, {centre(0.5, 0.5)}},
          {0.5, 0.5, {face}, {}}}},
        {"built without a face: the first call when the face is tracked",
         {},
         {{0.4, 0.5, {}, {}}, {0.4, 0.5, {face}, {centre(0.4, 0.5)}}, {0.4, 0.5, {face}, {}}}},
        {"the face lost right after joining: the start-up call waits for it",
         {{0.4, 0.5, {face}, {}}},
         {{0.4, 0.5, {}, {}}, {0.3, 0.5, {face}, {centre(0.3, 0.5)}}}},
        {"a phrase without a face gives no call, then or later",
         {},
         {{0.4, 0.5, {face}, {centre(0.4, 0.5)}},
          {0.4, 0.5, {phrase}, {}},
          {0.4, 0.5, {face}, {}},
          {0.4, 0.5, {face}, {}}}},
        {"start-up and phrase in one frame: one call",
         {},
         {{0.4, 0.5, {face, phrase}, {centre(0.4, 0.5)}}, {0.4, 0.5, {face}, {}}}},
    };
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.name);
        EventDriver driver({"head", "speech"});
        // before frames run with no event added yet, so the event only sees the face state the
        // driver already tracks.
        run_nose_frames(driver, s.before);
        driver.add(std::make_shared<MoveNoseBoxEvent>("centre nose box"), kHeadAndSpeech,
                   {"centre nose box"});
        run_nose_frames(driver, s.after);
        driver.remove();
        // Removal gives no call.
        EXPECT_TRUE(driver.take().empty());
    }
}

// Both a missing key list and an empty one give a call with no arguments. A listed combo becomes
// the call's arguments in order.
TEST(SpeechEvent, OneCallPerRecognitionWithTheListedKeys) {
    struct Case {
        std::optional<std::vector<std::string>> combo;
        ValueList args;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {}},
        {std::vector<std::string>{"ctrl", "shift", "s"}, {"ctrl", "shift", "s"}},
        {std::vector<std::string>{}, {}},
    };
    for (const auto& c : cases) {
        // The trace label is the argument count, which tells the three cases apart.
        SCOPED_TRACE(c.args.size());
        auto event = std::make_shared<SpeechEvent>("save as", c.combo);
        EventDriver driver({"speech"});
        driver.add(event, {{"speech", "speech"}}, {"save as"});
        // Each recognition fires once. A frame without speech, or with another phrase, fires
        // nothing, and the same phrase fires again later.
        testing::run_frames(driver, {{{said("save as")}, {call("save as", c.args)}},
                                     {{}, {}},
                                     {{said("other")}, {}},
                                     {{said("save as")}, {call("save as", c.args)}}});
    }
}

TEST(SpeechEvent, TwoEventsOnOnePhraseBothFireInTheSameFrame) {
    EventDriver driver({"speech"});
    driver.add(std::make_shared<SpeechEvent>("go", std::nullopt), {{"speech", "speech"}}, {"go"});
    driver.add(std::make_shared<SpeechEvent>("go", std::vector<std::string>{"enter"}),
               {{"speech", "speech"}}, {"go"});
    driver.frame({said("go")});
    // Both events fire in the same frame, in the order they were added.
    EXPECT_EQ(driver.take(), (std::vector<Call>{call("go"), call("go", {"enter"})}));
}

class NoseDirectionEvents : public ::testing::Test {
  protected:
    // Scaling 100, box half-size 0.125, centre (0.5, 0.5). Each test gets its own TempDataDir, so
    // the changes made inside a test do not leak into the next.
    void SetUp() override {
        set_setting(data, "events/nose_tracking/scaling_factor", 100.0);
        set_setting(data, "events/nose_tracking/nose_box_percentage_size", 0.125);
        set_setting(data, "events/nose_tracking/nose_box_centre_X", 0.5);
        set_setting(data, "events/nose_tracking/nose_box_centre_Y", 0.5);
    }
    TempDataDir data;
};

TEST_F(NoseDirectionEvents, TheBoxVariantMovesAndDrawsWhileAFaceIsSeen) {
    const auto face = head("nose_position_gesture");
    const auto right = head("nose_right_gesture");
    const auto left = head("nose_left_gesture");
    const auto up = head("nose_up_gesture");
    const auto box = [](double x, double y) { return call("nose_box", {point(x, y)}); };
    EventDriver driver({"head"});
    driver.add(std::make_shared<NoseDirectionTrackingEventNoseBox>(), kHead,
               {"move", "nose_box", "remove_nose_box"});
    // A move component is 100 times the nose's distance from the centre on that axis, less 0.125,
    // or 0 inside the box. Frame 1 at x 0.55 lies within 0.125, so it moves (0, 0) but still draws
    // the box at the nose. The frame without a face gives neither call.
    run_nose_frames(
        driver, {{0.55, 0.5, {face}, {call("move", {0.0, 0.0}), box(0.55, 0.5)}},
                 // 100 x (0.25 - 0.125) beyond the larger-x edge.
                 {0.75, 0.5, {face, left}, {call("move", {12.5, 0.0}), box(0.75, 0.5)}},
                 // Beyond a corner: both components point the way the nose lies.
                 {0.25, 0.25, {face, right, up}, {call("move", {-12.5, -12.5}), box(0.25, 0.25)}},
                 // Opposite gestures measured from one point cancel.
                 {0.25, 0.5, {face, right, left}, {call("move", {0.0, 0.0}), box(0.25, 0.5)}},
                 {0.25, 0.5, {}, {}}});
    // The centre is read every frame; the size was read once.
    set_setting(data, "events/nose_tracking/nose_box_centre_X", 0.25);
    set_setting(data, "events/nose_tracking/nose_box_percentage_size", 0.0);
    // With the centre now at 0.25 but the size still 0.125, the move is 100 × (0.75 − 0.25 −
    // 0.125) = 37.5.
    run_nose_frames(driver,
                    {{0.75, 0.5, {face, left}, {call("move", {37.5, 0.0}), box(0.75, 0.5)}}});
    driver.remove();
    // Removal gives only remove_nose_box, with no arguments.
    EXPECT_EQ(driver.take(), std::vector<Call>{call("remove_nose_box")});
}

TEST_F(NoseDirectionEvents, RemovingTheBoxVariantWithoutAFaceStillTakesTheBoxAway) {
    EventDriver driver({"head"});
    driver.add(std::make_shared<NoseDirectionTrackingEventNoseBox>(), kHead,
               {"move", "nose_box", "remove_nose_box"});
    // A frame with nothing held gives no call, yet removal still calls remove_nose_box.
    driver.frame();
    driver.remove();
    EXPECT_EQ(driver.take(), std::vector<Call>{call("remove_nose_box")});
}

// Unlike the box variant, this one binds only move, draws no box, and gives no call in frames with
// a face but no direction gesture (frames 1 and 4).
TEST_F(NoseDirectionEvents, TheLightVariantMovesOnlyWhileADirectionHoldsFromTheConfiguredCentre) {
    const auto face = head("nose_position_gesture");
    const auto left = head("nose_left_gesture");
    const auto down = head("nose_down_gesture");
    EventDriver driver({"head"});
    driver.add(std::make_shared<NoseDirectionTrackingEvent>(), kHead, {"move"});
    run_nose_frames(driver, {{0.5, 0.5, {face}, {}},
                             {0.75, 0.5, {face, left}, {call("move", {12.5, 0.0})}},
                             {0.5, 0.75, {face, down}, {call("move", {0.0, 12.5})}},
                             {0.5, 0.5, {face}, {}}});
    // A re-centred box: measured from the new centre, not from the frame's middle.
    set_setting(data, "events/nose_tracking/nose_box_centre_X", 0.25);
    // The nose at 0.5 lies 0.25 from the new centre 0.25, so the move is 100 × (0.25 − 0.125) =
    // 12.5.
    run_nose_frames(driver, {{0.5, 0.5, {face, left}, {call("move", {12.5, 0.0})}}});
    // A nose inside the edge (the box moved after the module measured) pushes nowhere.
    set_setting(data, "events/nose_tracking/nose_box_centre_X", 0.5);
    // 0.5625 lies only 0.0625 from the centre, inside 0.125. With the gesture held, move is still
    // called, with zeros.
    run_nose_frames(driver, {{0.5625, 0.5, {face, left}, {call("move", {0.0, 0.0})}}});
    driver.remove();
    // This variant adds no call on removal.
    EXPECT_TRUE(driver.take().empty());
}

TEST(NoseScrollAndZoom, WaitThenCallWithTheSignedDistanceOutsideTheDeadZone) {
    TempDataDir data;
    const auto up = head("nose_scroll_up_gesture");
    const auto down = head("nose_scroll_down_gesture");
    const auto in = head("nose_zoom_in_gesture");
    const auto out = head("nose_zoom_out_gesture");
    // zoom picks the event, and frames sets its frames_for_switch. direction feeds
    // change_direction, which only scroll reads.
    struct Script {
        std::string name;
        bool zoom;
        int frames;
        double direction;
        std::vector<NoseFrame> steps;
    };
    const auto scroll = [](double s) { return call("scroll", {s}); };
    const auto zoom = [](double s) { return call("zoom", {s}); };
    // The value is the nose's offset from 0.5, multiplied by the direction for scroll: y for
    // scroll, so 0.75 gives 0.25; x for zoom, so 0.25 gives -0.25. y 0.53 lies in the dead zone
    // and fires nothing, but the count goes on, so frame 4 at y 0.25 fires at once with -0.25.
    // When both gestures are held, the value still follows the nose (0.25), and the firing frame
    // is the one where up's count reaches 2. Zoom waits 2 frames even when set to 0.
    const std::vector<Script> scripts = {
        {"scroll waits 3 frames",
         false,
         3,
         1.0,
         {{0.5, 0.75, {down}, {}}, {0.5, 0.75, {down}, {}}, {0.5, 0.75, {down}, {scroll(0.25)}}}},
        {"scroll with 0 frames: the first frame",
         false,
         0,
         1.0,
         {{0.5, 0.75, {down}, {scroll(0.25)}}}},
        {"scroll reversed", false, 1, -1.0, {{0.5, 0.75, {down}, {scroll(-0.25)}}}},
        {"the dead zone keeps the count running",
         false,
         3,
         1.0,
         {{0.5, 0.53, {up}, {}},
          {0.5, 0.53, {up}, {}},
          {0.5, 0.53, {up}, {}},
          {0.5, 0.25, {up}, {scroll(-0.25)}}}},
        {"both held: the up gesture's count decides",
         false,
         2,
         1.0,
         {{0.5, 0.75, {down}, {}},
          {0.5, 0.75, {down, up}, {}},
          {0.5, 0.75, {down, up}, {scroll(0.25)}}}},
        {"zoom waits at least 2 frames",
         true,
         0,
         1.0,
         {{0.25, 0.5, {out}, {}}, {0.25, 0.5, {out}, {zoom(-0.25)}}}},
        {"zoom in to the right",
         true,
         3,
         1.0,
         {{0.75, 0.5, {in}, {}}, {0.75, 0.5, {in}, {}}, {0.75, 0.5, {in}, {zoom(0.25)}}}},
        {"a switch from in to out waits again",
         true,
         2,
         1.0,
         {{0.75, 0.5, {in}, {}},
          {0.75, 0.5, {in}, {zoom(0.25)}},
          {0.25, 0.5, {out}, {}},
          {0.25, 0.5, {out}, {zoom(-0.25)}}}},
    };
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.name);
        // Held through the shared base, so both events go through the same driver code.
        std::shared_ptr<SimpleGestureEvent> event;
        if (s.zoom) {
            // Settings are written before construction, so each script's event gets its own
            // values.
            set_setting(data, "events/zoom/frames_for_switch", s.frames);
            event = std::make_shared<NoseZoomEvent>();
        } else {
            set_setting(data, "events/nose_scroll/frames_for_switch", s.frames);
            set_setting(data, "events/nose_scroll/change_direction", s.direction);
            event = std::make_shared<NoseScrollEvent>();
        }
        EventDriver driver({"head"});
        driver.add(event, kHead, {s.zoom ? "zoom" : "scroll"});
        run_nose_frames(driver, s.steps);
        driver.remove();
        // Removal gives no call.
        EXPECT_TRUE(driver.take().empty());
    }
}

TEST(HeadEvents, EachNamesTheTriggersItCallsUnconditionally) {
    TempDataDir data;
    using Required = std::vector<std::string>;
    // MoveNoseBoxEvent and SpeechEvent require the trigger named by their phrase; the nose events
    // require fixed names.
    EXPECT_EQ(NoseTrackingEvent().required_triggers(), (Required{"move", "level_change"}));
    EXPECT_EQ(NoseDirectionTrackingEvent().required_triggers(), Required{"move"});
    EXPECT_EQ(NoseDirectionTrackingEventNoseBox().required_triggers(),
              (Required{"move", "nose_box", "remove_nose_box"}));
    EXPECT_EQ(NoseScrollEvent().required_triggers(), Required{"scroll"});
    EXPECT_EQ(NoseZoomEvent().required_triggers(), Required{"zoom"});
    EXPECT_EQ(MoveNoseBoxEvent("here").required_triggers(), Required{"here"});
    EXPECT_EQ(SpeechEvent("copy", std::nullopt).required_triggers(), Required{"copy"});
}

}  // namespace
}  // namespace vantor::head_events_test
