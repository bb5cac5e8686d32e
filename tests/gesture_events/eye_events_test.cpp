// The two gaze cursors: the absolute one places the pointer at the averaged gazed point, the
// second eye mode steps it towards a point outside a rectangle of the screen.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "event_driver.hpp"
#include "eye_module/eye_position.hpp"
#include "gesture_events/eye_mode_2.hpp"
#include "gesture_events/eye_tracking_event.hpp"
#include "platform/recording/recording_input.hpp"

namespace vantor::eye_events_test {
namespace {

using nlohmann::ordered_json;
using testing::call;
using testing::Call;
using testing::EventDriver;
using testing::Landmarks;
using testing::TempDataDir;

const BodypartNames kEye = {{"eye", "eye"}};
const std::pair<std::string, std::string> kGaze = {"eye", "gaze_nose3d_gesture"};

void set_eye(const std::string& key, const ordered_json& value) {
    Config::instance().get_editor().update("modules/eye/" + key, value);
}

// The worked set-up of the mapping: a 48 x 27 cm screen, the camera 1 cm above it, distances
// reduced by 5 cm, no correction; with kGazeAtQuarter and kNose it maps to (0.25, 0.5) of a
// 1920 x 1080 screen.
void plain_mapping() {
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, double>>{{"screen_w", 48},
                                                     {"screen_h", 27},
                                                     {"camera_h", 1},
                                                     {"distance_bias", 5},
                                                     {"ys_calibrate", 0},
                                                     {"x_l_coefficient", 1},
                                                     {"x_r_coefficient", 1},
                                                     {"y_coefficient", 1},
                                                     {"x_bias", 0},
                                                     {"x_r_y_coefficient", 0},
                                                     {"y_x_coefficient", 0}}) {
        set_eye(key, value);
    }
}

const std::vector<double> kGazeAtQuarter = {0.1, -0.095, 0.5};
const std::vector<double> kNose = {55, 2, -5};

Landmarks eye_frame(std::vector<double> gaze, std::vector<double> nose) {
    return {{"headBox_tl", {100, 80}},
            {"headBox_br", {220, 230}},
            {"headPos", {2, -3, 1}},
            {"eye_gaze", std::move(gaze)},
            {"nose3D", std::move(nose)}};
}

std::shared_ptr<Position> eye_position(const Landmarks& landmarks) {
    auto map = std::make_shared<LandmarkMap>();
    for (const auto& [name, value] : landmarks) (*map)[name] = value;
    return std::make_shared<EyePosition>(map);
}

class EyeEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plain_mapping();
        set_eye("num_to_denoise", 0);
    }

    // The event fed by the recording screen, with a recording `move`.
    template <class E>
    std::shared_ptr<E> add(EventDriver& driver) {
        auto event = std::make_shared<E>();
        event->set_system_input([this] { return screen_; });
        driver.add(event, kEye, {"move"});
        return event;
    }

    TempDataDir data_;
    std::shared_ptr<platform::RecordingInput> screen_ =
        std::make_shared<platform::RecordingInput>();
};

TEST(EyeTrackingDenoise, AveragesOnlyFramesWithAFaceBoxAndNosePointsThatExist) {
    const auto with_face = [](std::vector<double> gaze, std::vector<double> nose) {
        return eye_position(eye_frame(std::move(gaze), std::move(nose)));
    };
    auto no_tl = eye_frame({9, 9, 9}, {9, 9, 9});
    no_tl.erase("headBox_tl");
    auto no_br = eye_frame({9, 9, 9}, {9, 9, 9});
    no_br.erase("headBox_br");
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<Position>> positions;
        std::vector<double> gaze;
        std::vector<double> nose;
    };
    const std::vector<Case> cases = {
        {"one frame: its own vectors",
         {with_face({0.1, 0.2, 0.3}, {50, 1, 2})},
         {0.1, 0.2, 0.3},
         {50, 1, 2}},
        {"an empty nose point adds no nose but its gaze",
         {with_face({1, 0, 0}, {1, 2, 3}), with_face({0, 1, 0}, {3, 4, 5}),
          with_face({0, 0, 1}, {})},
         {1.0 / 3, 1.0 / 3, 1.0 / 3},
         {2, 3, 4}},
        {"a frame without either box corner adds nothing",
         {eye_position(no_tl), eye_position(no_br), with_face({0, 0, 3}, {6, 6, 6}), nullptr},
         {0, 0, 3},
         {6, 6, 6}},
        {"no nose point anywhere",
         {with_face({0, 0, 1}, {}), with_face({0, 0, 3}, {})},
         {0, 0, 2},
         {}},
        {"nothing to average", {}, {}, {}},
        {"gaze vectors of unequal length have no mean",
         {with_face({0, 0, 1}, {1, 1, 1}), with_face({0, 1}, {3, 3, 3})},
         {},
         {2, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto averages = EyeTrackingEvent::denoise_(c.positions);
        ASSERT_EQ(averages.eye_gaze.size(), c.gaze.size());
        for (std::size_t i = 0; i < c.gaze.size(); ++i) {
            EXPECT_DOUBLE_EQ(averages.eye_gaze[i], c.gaze[i]);
        }
        EXPECT_EQ(averages.nose3d, c.nose);
    }
}

TEST_F(EyeEventsTest, TrackingPlacesThePointerAtTheAveragedGazeEveryFrame) {
    EventDriver driver({"eye"});
    add<EyeTrackingEvent>(driver);
    // Nobody looking: inactive, no call.
    driver.frame();
    EXPECT_TRUE(driver.take().empty());
    EXPECT_FALSE(driver.active());

    // The first frame of the gesture uses that frame alone.
    driver.set_landmarks("eye", eye_frame(kGazeAtQuarter, kNose));
    driver.frame({kGaze});
    auto calls = driver.take();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].trigger, "move");
    EXPECT_NEAR(calls[0].args[0].as_number(), 0.25, 1e-12);
    EXPECT_NEAR(calls[0].args[1].as_number(), 0.5, 1e-12);

    // The nose 10 cm further right, averaged with the first frame (0 means all frames): the
    // point moves by half of that.
    driver.set_landmarks("eye", eye_frame(kGazeAtQuarter, {55, -8, -5}));
    driver.frame({kGaze});
    calls = driver.take();
    ASSERT_EQ(calls.size(), 1u);
    const double cm_x = 1080.0 / (27.0 * 1920.0);  // screen fraction per horizontal centimetre
    EXPECT_NEAR(calls[0].args[0].as_number(), 0.25 + 5 * cm_x, 1e-12);

    // Only the newest frame now; the stored landmarks were not changed by the mapping.
    set_eye("num_to_denoise", 1);
    driver.frame({kGaze});
    calls = driver.take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(calls[0].args[0].as_number(), 0.25 + 10 * cm_x, 1e-12);
    EXPECT_EQ(
        driver.gesture("eye", "gaze_nose3d_gesture")->get_last_position()->get_landmark("nose3D"),
        (std::vector<double>{55, -8, -5}));

    // A mapping setting changed between frames changes the next point.
    set_eye("x_bias", -2);
    driver.frame({kGaze});
    calls = driver.take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(calls[0].args[0].as_number(), 0.25 + 12 * cm_x, 1e-12);

    // No nose point in the frames averaged, or a point the mapping cannot give: no move.
    driver.set_landmarks("eye", eye_frame(kGazeAtQuarter, {}));
    driver.frame({kGaze});
    EXPECT_TRUE(driver.take().empty());
    driver.set_landmarks("eye", eye_frame({0.1, 0.1, 0.0}, kNose));
    driver.frame({kGaze});
    EXPECT_TRUE(driver.take().empty());
    driver.set_landmarks("eye", eye_frame({std::numeric_limits<double>::quiet_NaN(), 0, 1}, kNose));
    driver.frame({kGaze});
    EXPECT_TRUE(driver.take().empty());

    // The gesture ends: the event leaves the active set.
    driver.frame();
    EXPECT_TRUE(driver.take().empty());
    EXPECT_FALSE(driver.active());
}

TEST_F(EyeEventsTest, TrackingWithoutAPrimaryScreenMovesNothing) {
    EventDriver driver({"eye"});
    auto event = std::make_shared<EyeTrackingEvent>();
    driver.add(event, kEye, {"move"});  // never told about the system
    driver.set_landmarks("eye", eye_frame(kGazeAtQuarter, kNose));
    driver.frame({kGaze});
    EXPECT_TRUE(driver.take().empty());
    screen_ = std::make_shared<platform::RecordingInput>(std::vector<platform::WorkArea>{});
    event->set_system_input([this] { return screen_; });
    driver.frame({kGaze});
    EXPECT_TRUE(driver.take().empty());
}

TEST_F(EyeEventsTest, QueueSettingsAreCheckedWhenBuiltAndAtEveryRead) {
    struct Case {
        const char* key;
        ordered_json value;
        bool key_error;
    };
    const std::vector<Case> cases = {
        {"num_to_denoise", -1, false},           {"num_to_denoise", 1.5, false},
        {"num_to_denoise", nullptr, true},       {"gestures_max_pos_queue", 0, false},
        {"gestures_max_pos_queue", "10", false}, {"gestures_max_pos_queue", nullptr, true},
    };
    const auto expect_named = [](const std::function<void()>& build, const Case& c) {
        try {
            build();
            ADD_FAILURE() << "accepted";
        } catch (const KeyError& e) {
            EXPECT_TRUE(c.key_error) << e.what();
        } catch (const Error& e) {
            EXPECT_FALSE(c.key_error);
            EXPECT_NE(std::string(e.what()).find(std::string("modules/eye/") + c.key),
                      std::string::npos)
                << e.what();
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        const auto good = Config::instance().get_data("modules/eye");
        auto changed = good;
        if (c.value.is_null()) {
            changed.erase(c.key);
        } else {
            changed[c.key] = c.value;
        }
        Config::instance().get_editor().add("modules", changed, "eye");
        expect_named([] { EyeTrackingEvent(); }, c);
        expect_named([] { EyeMode2Event(); }, c);
        Config::instance().get_editor().add("modules", good, "eye");
    }

    // At every read: a bad count set while the gesture is held fails the frame, naming it.
    EventDriver driver({"eye"});
    add<EyeTrackingEvent>(driver);
    driver.set_landmarks("eye", eye_frame(kGazeAtQuarter, kNose));
    driver.frame({kGaze});
    driver.take();
    set_eye("num_to_denoise", -2);
    expect_named([&] { driver.frame({kGaze}); }, {"num_to_denoise", -2, false});
}

TEST_F(EyeEventsTest, BothEventsRequireMoveAndTakeNoArguments) {
    for (const auto& event : {EyeTrackingEvent::create(ordered_json()),
                              EyeMode2Event::create(ordered_json::object())}) {
        EXPECT_EQ(event->required_triggers(), std::vector<std::string>{"move"});
        EXPECT_EQ(event->get_all_used_gestures(), (NameSet{"gaze_nose3d_gesture"}));
        EXPECT_EQ(event->get_bodypart_types(), (NameSet{"eye"}));
        EXPECT_EQ(event->get_event_trigger_types(), (NameSet{"move"}));
    }
    EXPECT_THROW(EyeTrackingEvent::create(ordered_json{{"speed", 2}}), TypeError);
    EXPECT_THROW(EyeMode2Event::create(ordered_json{{"speed", 2}}), TypeError);
}

// The second eye mode's step for a point, with the rectangle 0.2 .. 0.8 on both axes.
TEST_F(EyeEventsTest, SecondModeStepsTowardsAPointOutsideTheRectangle) {
    set_eye("Eye_mouse_speed", 7);
    const double s = 7;
    struct Case {
        double x;
        double y;
        std::vector<Call> expect;
    };
    const std::vector<Case> cases = {
        {0.5, 0.5, {}},
        {0.9, 0.5, {call("move", {s, 0.0})}},
        {0.5, 0.9, {call("move", {0.0, s})}},
        {0.1, 0.1, {call("move", {-s, 0.0})}},
        // Left of the rectangle: the point overhangs horizontally, so it steps left.
        {0.1, 0.5, {call("move", {-s, 0.0})}},
        {0.05, 0.3, {call("move", {-s, 0.0})}},
        {0.5, 0.1, {call("move", {0.0, -s})}},
        {0.15, 0.02, {call("move", {0.0, -s})}},
        {0.8, 0.5, {call("move", {s, 0.0})}},
        {0.2, 0.5, {call("move", {-s, 0.0})}},
        {0.5, 0.8, {call("move", {0.0, s})}},
        {0.1, 0.95, {call("move", {0.0, s})}},
        {0.95, 0.9, {call("move", {s, 0.0})}},
        {-3.0, 0.5, {call("move", {-s, 0.0})}},
        {0.79, 0.21, {}},
    };
    EventDriver driver({"eye"});
    const auto event = add<EyeMode2Event>(driver);
    for (const auto& c : cases) {
        SCOPED_TRACE("(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        event->move_cursor(c.x, c.y, 0.8, 0.8, 0.2, 0.2);
        EXPECT_EQ(driver.take(), c.expect);
    }
    EXPECT_EQ(event->cursor_speed(), s);
}

TEST_F(EyeEventsTest, SecondModeFollowsTheSwitchAndReadsItsSettingsEveryFrame) {
    // The gazed point (0.25, 0.5) lies left of a rectangle from 0.3 to 0.8.
    set_eye("min_x", 0.3);
    set_eye("max_x", 0.8);
    set_eye("min_y", 0.2);
    set_eye("max_y", 0.8);
    set_eye("Eye_mouse_speed", 10);
    Config::instance().get_editor().update("handlers/eye_mode_switch/enable", true);
    EventDriver driver({"eye"});
    const auto event = add<EyeMode2Event>(driver);
    driver.set_landmarks("eye", eye_frame(kGazeAtQuarter, kNose));

    driver.frame({kGaze});
    EXPECT_EQ(driver.take(), std::vector<Call>{call("move", {-10.0, 0.0})});
    driver.frame({kGaze});
    EXPECT_EQ(driver.take(), std::vector<Call>{call("move", {-10.0, 0.0})});

    // Switched off: no step, but the switch and bounds are still read; back on, it resumes.
    Config::instance().get_editor().update("handlers/eye_mode_switch/enable", false);
    set_eye("min_x", 0.1);
    driver.frame({kGaze});
    EXPECT_TRUE(driver.take().empty());
    EXPECT_FALSE(event->active());
    EXPECT_TRUE(driver.active());
    Config::instance().get_editor().update("handlers/eye_mode_switch/enable", true);
    driver.frame({kGaze});
    EXPECT_TRUE(driver.take().empty()) << "inside the widened rectangle";
    set_eye("min_x", 0.3);
    set_eye("Eye_mouse_speed", 3.5);
    driver.frame({kGaze});
    EXPECT_EQ(driver.take(), std::vector<Call>{call("move", {-3.5, 0.0})});

    // A frame without a nose point makes no step.
    driver.set_landmarks("eye", eye_frame(kGazeAtQuarter, {}));
    set_eye("num_to_denoise", 1);
    driver.frame({kGaze});
    EXPECT_TRUE(driver.take().empty());

    // A missing bound fails the frame even while the mode is off.
    Config::instance().get_editor().update("handlers/eye_mode_switch/enable", false);
    auto eye = Config::instance().get_data("modules/eye");
    eye.erase("max_x");
    Config::instance().get_editor().add("modules", eye, "eye");
    try {
        driver.frame({kGaze});
        ADD_FAILURE() << "a missing bound was not reported";
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "JSON path does not exist");
    }
}

}  // namespace
}  // namespace vantor::eye_events_test
