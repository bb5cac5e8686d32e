// The nose box and the settings toggle: in-memory settings changes through the settings editor.

#include "gesture_event_handlers/nose_box.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/errors.hpp"
#include "gesture_event_handlers/edit_config.hpp"
#include "gesture_event_handlers/gesture_event_handlers.hpp"
#include "handler_test_support.hpp"
#include "platform/recording/recording_input.hpp"

namespace vantor::nose_box_test {
namespace {

using Strings = std::vector<std::string>;

// Reads a whole file as text, so tests can compare config.json before and after and show that a
// change stayed in memory.
std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// SetUp writes the three nose-box settings and records the config file as it stands on disk.
// make_box builds a NoseBox over the fake view and a 1920 x 1080 tracker. setting reads a number
// back from the in-memory Config singleton.
class NoseBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_.set("events/nose_tracking/nose_box_percentage_size", 0.1);
        data_.set("events/nose_tracking/nose_box_centre_X", 0.5);
        data_.set("events/nose_tracking/nose_box_centre_Y", 0.5);
        on_disk_ = file_text(data_.path() / "config.json");
    }
    std::unique_ptr<NoseBox> make_box() {
        return std::make_unique<NoseBox>(
            view_,
            std::make_shared<MonitorTracker>(std::vector<platform::WorkArea>{{0, 0, 1920, 1080}}));
    }
    static double setting(const char* path) {
        return Config::instance().get_data(path).get<double>();
    }

    testing::HandlerData data_;
    std::string on_disk_;
    std::shared_ptr<testing::FakeView> view_ = std::make_shared<testing::FakeView>();
};

// Construction draws once with no nose point. A point is drawn when given, remove_nose_box sends
// every field as none, and update_nose_box with no argument draws the box again without a point.
TEST_F(NoseBoxTest, ShowsItselfWhenBuiltAndHidesAndShowsAgain) {
    auto box = make_box();
    box->update_nose_box(std::pair{0.45, 0.55});
    box->remove_nose_box();
    box->update_nose_box();
    EXPECT_EQ(view_->updates,
              (Strings{
                  "nose_box_display_element nose_box_size=0.1 nose_point=none "
                  "nose_box_centre=[0.5,0.5]",
                  "nose_box_display_element nose_box_size=0.1 nose_point=[0.45,0.55] "
                  "nose_box_centre=[0.5,0.5]",
                  "nose_box_display_element nose_box_size=none nose_point=none "
                  "nose_box_centre=none",
                  "nose_box_display_element nose_box_size=0.1 nose_point=none "
                  "nose_box_centre=[0.5,0.5]",
              }));
}

// A new centre is stored as the exact doubles both in the settings and on the box. It is not
// redrawn, and the file on disk is not written.
TEST_F(NoseBoxTest, ANewCentreGoesIntoTheSettingsInMemoryOnly) {
    auto box = make_box();
    struct Case {
        double x, y;
    };
    // Values whose six-decimal text would not read back as the same number.
    for (const Case c : {Case{0.3, 0.6}, Case{0.123456789, 1e-7}, Case{1.0, 0.0}}) {
        box->update_nose_box_centre({c.x, c.y});
        EXPECT_EQ(setting("events/nose_tracking/nose_box_centre_X"), c.x);
        EXPECT_EQ(setting("events/nose_tracking/nose_box_centre_Y"), c.y);
        EXPECT_EQ(box->nose_box_centre_X(), c.x);
        EXPECT_EQ(box->nose_box_centre_Y(), c.y);
    }
    // The 1.0 from the last case stays a floating-point number rather than becoming the integer 1.
    EXPECT_TRUE(
        Config::instance().get_data("events/nose_tracking/nose_box_centre_X").is_number_float());
    EXPECT_EQ(view_->updates.size(), 1u);  // not redrawn until the next showing
    box->update_nose_box(std::pair{0.2, 0.2});
    // The next drawing picks up the last stored centre, 1.0, 0.0.
    EXPECT_EQ(view_->updates.back(),
              "nose_box_display_element nose_box_size=0.1 nose_point=[0.2,0.2] "
              "nose_box_centre=[1.0,0.0]");
    EXPECT_EQ(file_text(data_.path() / "config.json"), on_disk_);
}

// The second case has a valid x, yet X still reads 0.5, so neither coordinate is written when
// either one is not finite.
TEST_F(NoseBoxTest, ANonFiniteCentreChangesNothing) {
    auto box = make_box();
    EXPECT_THROW(box->update_nose_box_centre({std::nan(""), 0.2}), ValueError);
    EXPECT_THROW(box->update_nose_box_centre({0.2, HUGE_VAL}), ValueError);
    EXPECT_EQ(setting("events/nose_tracking/nose_box_centre_X"), 0.5);
    EXPECT_EQ(setting("events/nose_tracking/nose_box_centre_Y"), 0.5);
}

// A centre stored as text makes the constructor throw TypeError before anything is drawn.
TEST_F(NoseBoxTest, MissingOrWrongSettingsStopTheConstruction) {
    data_.set("events/nose_tracking/nose_box_centre_Y", "middle");  // a text, not a number
    EXPECT_THROW(make_box(), TypeError);
    EXPECT_TRUE(view_->updates.empty());
}

// Three lookups build the NoseBox only once, so there is a single drawing. update_nose_box_centre
// needs exactly one two-number list. show_nose_box takes nothing or a two-number list.
// remove_nose_box takes nothing. Any other argument shape throws TypeError, and an unknown
// function name throws RuntimeError.
TEST_F(NoseBoxTest, TheRegistryBuildsItOnceAndChecksTriggerArguments) {
    GestureEventHandlers handlers([](std::optional<std::string>) {}, view_,
                                  std::make_shared<platform::RecordingInput>());
    auto show = handlers.get_handler_func("NoseBox", "show_nose_box");
    auto centre = handlers.get_handler_func("NoseBox", "update_nose_box_centre");
    auto remove = handlers.get_handler_func("NoseBox", "remove_nose_box");
    EXPECT_EQ(view_->updates.size(), 1u);
    centre({Value(ValueList{0.25, 0.75})});
    show({Value(ValueList{0.3, 0.4})});
    show({});
    remove({});
    // The four drawings are the build, two shows and the remove; the centre change draws nothing.
    EXPECT_EQ(view_->updates.size(), 4u);
    EXPECT_EQ(view_->updates[1],
              "nose_box_display_element nose_box_size=0.1 nose_point=[0.3,0.4] "
              "nose_box_centre=[0.25,0.75]");
    EXPECT_THROW(centre({}), TypeError);
    EXPECT_THROW(centre({Value(ValueList{0.1})}), TypeError);
    EXPECT_THROW(show({Value("here")}), TypeError);
    EXPECT_THROW(remove({Value(1)}), TypeError);
    try {
        handlers.get_handler_func("NoseBox", "hide_nose_box");
        ADD_FAILURE() << "resolved";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(
            e.what(),
            "Attempt to get an undefined event handler function:hide_nose_box from NoseBox");
    }
}

// switch_boolean stores the negation of the value's truth. False, zero, 0.0, the empty string,
// null and the empty array become true. Other values, including the text "false", 2 and [1],
// become false. A second call flips the stored bool back. The file is never written, and a missing
// key throws KeyError.
TEST_F(NoseBoxTest, SwitchBooleanFlipsByTruthInMemoryOnly) {
    const char* path = "handlers/eye_mode_switch/enable";
    struct Case {
        nlohmann::ordered_json start;
        bool flipped;
    };
    const std::vector<Case> cases = {
        {true, false},
        {false, true},
        {"false", false},
        {"", true},
        {0, true},
        {0.0, true},
        {2, false},
        {nullptr, true},
        {nlohmann::ordered_json::array(), true},
        {nlohmann::ordered_json::array({1}), false},
    };
    for (const auto& c : cases) {
        data_.set(path, c.start);
        const auto disk = file_text(data_.path() / "config.json");
        EditConfigFile().switch_boolean(path);
        EXPECT_EQ(Config::instance().get_data(path), nlohmann::ordered_json(c.flipped))
            << c.start.dump();
        EditConfigFile().switch_boolean(path);
        EXPECT_EQ(Config::instance().get_data(path), nlohmann::ordered_json(!c.flipped))
            << c.start.dump();
        EXPECT_EQ(file_text(data_.path() / "config.json"), disk);
    }
    EXPECT_THROW(EditConfigFile().switch_boolean("handlers/eye_mode_switch/missing"), KeyError);
}

// on_off_eye_gaze flips handlers/eye_mode_switch/enable and takes no arguments. switch_boolean is
// not reachable as a trigger, and the error message names the class as EyeEventSwitch.
TEST_F(NoseBoxTest, TheToggleTriggerFlipsTheEyeGazeSwitch) {
    data_.set("handlers/eye_mode_switch/enable", true);
    GestureEventHandlers handlers([](std::optional<std::string>) {}, view_,
                                  std::make_shared<platform::RecordingInput>());
    auto toggle = handlers.get_handler_func("EditConfigFile", "on_off_eye_gaze");
    toggle({});
    EXPECT_EQ(Config::instance().get_data("handlers/eye_mode_switch/enable"), false);
    toggle({});
    EXPECT_EQ(Config::instance().get_data("handlers/eye_mode_switch/enable"), true);
    EXPECT_THROW(toggle({Value(1)}), TypeError);
    try {
        handlers.get_handler_func("EditConfigFile", "switch_boolean");
        ADD_FAILURE() << "resolved";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(),
                     "Attempt to get an undefined event handler function:switch_boolean from "
                     "EyeEventSwitch");
    }
}

}  // namespace
}  // namespace vantor::nose_box_test
