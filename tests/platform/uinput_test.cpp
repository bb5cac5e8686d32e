// The Linux touch and pen devices, read back through a recording event stream.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "core/errors.hpp"
#include "platform/uinput/uinput_pen.hpp"
#include "platform/uinput/uinput_stream.hpp"
#include "platform/uinput/uinput_touch.hpp"
#include "recording_stream.hpp"

namespace vantor::platform::uinput_test {
namespace {

using Events = std::vector<InputEvent>;
using testing::Recorded;
using testing::RecordingStream;
using Phase = ContactPhase;

constexpr InputEvent abs(std::uint16_t code, std::int32_t value) { return {EV_ABS, code, value}; }
constexpr InputEvent key(std::uint16_t code, std::int32_t value) { return {EV_KEY, code, value}; }
constexpr InputEvent syn{EV_SYN, SYN_REPORT, 0};

TouchContact contact(std::uint32_t id, Phase phase, int x, int y) {
    return {id, {x, y}, 5, phase, 32000, 90};
}

class UinputTouchTest : public ::testing::Test {
  protected:
    std::shared_ptr<Recorded> rec_ = std::make_shared<Recorded>();
    std::unique_ptr<UinputTouch> touch_ = std::make_unique<UinputTouch>(
        std::make_unique<RecordingStream>(rec_), TouchDeviceLimits{2, 1920, 1080, 32000});
};

TEST_F(UinputTouchTest, DeclaresATwoSlotTouchscreenWithTheGivenPressureRange) {
    ASSERT_EQ(rec_->specs.size(), 1u);
    const auto& spec = rec_->specs[0];
    EXPECT_EQ(spec.name, "Vantor touchscreen");
    EXPECT_EQ(spec.keys, std::vector<std::uint16_t>{BTN_TOUCH});
    EXPECT_EQ(spec.properties, std::vector<std::uint16_t>{INPUT_PROP_DIRECT});
    const std::vector<AbsAxis> axes = {
        {ABS_X, 0, 1919},
        {ABS_Y, 0, 1079},
        {ABS_MT_SLOT, 0, 1},
        {ABS_MT_TRACKING_ID, 0, 65535},
        {ABS_MT_POSITION_X, 0, 1919},
        {ABS_MT_POSITION_Y, 0, 1079},
        {ABS_MT_TOUCH_MAJOR, 0, 1920},
        {ABS_MT_PRESSURE, 0, 32000},
    };
    EXPECT_EQ(spec.axes, axes);
}

TEST_F(UinputTouchTest, FramesForOneAndTwoContacts) {
    struct Step {
        const char* what;
        std::vector<TouchContact> frame;
        Events expected;
    };
    const std::vector<Step> steps = {
        {"first finger down",
         {contact(0, Phase::down, 10, 20)},
         {abs(ABS_MT_SLOT, 0), abs(ABS_MT_TRACKING_ID, 0), abs(ABS_MT_POSITION_X, 10),
          abs(ABS_MT_POSITION_Y, 20), abs(ABS_MT_TOUCH_MAJOR, 10), abs(ABS_MT_PRESSURE, 32000),
          abs(ABS_X, 10), abs(ABS_Y, 20), key(BTN_TOUCH, 1), syn}},
        {"first finger moves",
         {contact(0, Phase::update, 12, 20)},
         {abs(ABS_MT_SLOT, 0), abs(ABS_MT_POSITION_X, 12), abs(ABS_MT_POSITION_Y, 20),
          abs(ABS_MT_TOUCH_MAJOR, 10), abs(ABS_MT_PRESSURE, 32000), abs(ABS_X, 12), abs(ABS_Y, 20),
          syn}},
        {"second finger joins",
         {contact(0, Phase::update, 14, 20), contact(1, Phase::down, 300, 400)},
         {abs(ABS_MT_SLOT, 0), abs(ABS_MT_POSITION_X, 14), abs(ABS_MT_POSITION_Y, 20),
          abs(ABS_MT_TOUCH_MAJOR, 10), abs(ABS_MT_PRESSURE, 32000), abs(ABS_MT_SLOT, 1),
          abs(ABS_MT_TRACKING_ID, 1), abs(ABS_MT_POSITION_X, 300), abs(ABS_MT_POSITION_Y, 400),
          abs(ABS_MT_TOUCH_MAJOR, 10), abs(ABS_MT_PRESSURE, 32000), abs(ABS_X, 14), abs(ABS_Y, 20),
          syn}},
        {"first finger leaves, the second one stays",
         {contact(0, Phase::up, 14, 20), contact(1, Phase::update, 310, 400)},
         {abs(ABS_MT_SLOT, 0), abs(ABS_MT_TRACKING_ID, -1), abs(ABS_MT_SLOT, 1),
          abs(ABS_MT_POSITION_X, 310), abs(ABS_MT_POSITION_Y, 400), abs(ABS_MT_TOUCH_MAJOR, 10),
          abs(ABS_MT_PRESSURE, 32000), abs(ABS_X, 310), abs(ABS_Y, 400), syn}},
        {"the last finger leaves",
         {contact(1, Phase::up, 310, 400)},
         {abs(ABS_MT_SLOT, 1), abs(ABS_MT_TRACKING_ID, -1), key(BTN_TOUCH, 0), syn}},
        {"a new touch takes a new tracking id; off-screen points are clamped",
         {contact(0, Phase::down, -5, 5000)},
         {abs(ABS_MT_SLOT, 0), abs(ABS_MT_TRACKING_ID, 2), abs(ABS_MT_POSITION_X, 0),
          abs(ABS_MT_POSITION_Y, 1079), abs(ABS_MT_TOUCH_MAJOR, 10), abs(ABS_MT_PRESSURE, 32000),
          abs(ABS_X, 0), abs(ABS_Y, 1079), key(BTN_TOUCH, 1), syn}},
    };
    for (const auto& step : steps) {
        rec_->events.clear();
        EXPECT_TRUE(touch_->send(step.frame)) << step.what;
        EXPECT_EQ(rec_->events, step.expected) << step.what;
    }
}

TEST_F(UinputTouchTest, RefusesImpossibleFramesWithoutSendingAnything) {
    const std::vector<TouchContact> down0 = {contact(0, Phase::down, 1, 1)};
    struct Case {
        const char* what;
        std::vector<TouchContact> frame;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"moving a contact that is not down",
         {contact(1, Phase::update, 1, 1)},
         "touch contact 1 is not down"},
        {"lifting a contact that is not down",
         {contact(1, Phase::up, 1, 1)},
         "touch contact 1 is not down"},
        {"a second down", {contact(0, Phase::down, 2, 2)}, "touch contact 0 is down already"},
        {"no such slot", {contact(2, Phase::down, 1, 1)}, "touch contact 2 has no slot"},
        {"listed twice",
         {contact(1, Phase::down, 1, 1), contact(1, Phase::down, 1, 1)},
         "touch contact 1 listed twice"},
    };
    ASSERT_TRUE(touch_->send(down0));
    for (const auto& c : cases) {
        rec_->events.clear();
        EXPECT_FALSE(touch_->send(c.frame)) << c.what;
        EXPECT_EQ(touch_->last_error(), c.error) << c.what;
        EXPECT_TRUE(rec_->events.empty()) << c.what;
    }
    // A refused write changes nothing either: the contact is still down afterwards.
    rec_->refuse_writes = true;
    EXPECT_FALSE(touch_->send(std::vector<TouchContact>{contact(0, Phase::up, 1, 1)}));
    EXPECT_EQ(touch_->last_error(), "refused by the test");
    rec_->refuse_writes = false;
    EXPECT_TRUE(touch_->send(std::vector<TouchContact>{contact(0, Phase::update, 3, 3)}));
}

TEST_F(UinputTouchTest, DestructionLiftsTheContactsStillDown) {
    ASSERT_TRUE(touch_->send(std::vector<TouchContact>{contact(0, Phase::down, 10, 20),
                                                       contact(1, Phase::down, 30, 40)}));
    rec_->events.clear();
    touch_.reset();
    EXPECT_EQ(rec_->events,
              (Events{abs(ABS_MT_SLOT, 0), abs(ABS_MT_TRACKING_ID, -1), abs(ABS_MT_SLOT, 1),
                      abs(ABS_MT_TRACKING_ID, -1), key(BTN_TOUCH, 0), syn}));
}

TEST(UinputTouch, RefusesAnUnusableDesktopBeforeMakingADevice) {
    auto rec = std::make_shared<Recorded>();
    EXPECT_THROW(UinputTouch(std::make_unique<RecordingStream>(rec), {2, 0, 1080, 32000}),
                 RuntimeError);
    EXPECT_TRUE(rec->specs.empty());
}

class UinputPenTest : public ::testing::Test {
  protected:
    bool send(Phase phase, int x, int y, std::int64_t pressure, bool eraser = false) {
        return pen_->send({{x, y}, pressure, eraser, phase});
    }
    std::shared_ptr<Recorded> rec_ = std::make_shared<Recorded>();
    std::unique_ptr<UinputPen> pen_ =
        std::make_unique<UinputPen>(std::make_unique<RecordingStream>(rec_), 1920, 1080);
};

TEST_F(UinputPenTest, DeclaresAPenWithEraserAndPressure) {
    ASSERT_EQ(rec_->specs.size(), 1u);
    const auto& spec = rec_->specs[0];
    EXPECT_EQ(spec.name, "Vantor pen");
    EXPECT_EQ(spec.keys, (std::vector<std::uint16_t>{BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOUCH}));
    EXPECT_EQ(spec.axes,
              (std::vector<AbsAxis>{{ABS_X, 0, 1919}, {ABS_Y, 0, 1079}, {ABS_PRESSURE, 0, 1024}}));
    EXPECT_EQ(spec.properties, std::vector<std::uint16_t>{INPUT_PROP_DIRECT});
}

TEST_F(UinputPenTest, StrokesAndEraserTapsWithClampedPressure) {
    struct Step {
        const char* what;
        PenFrame frame;
        Events expected;
    };
    const std::vector<Step> steps = {
        {"pen down",
         {{100, 200}, 500, false, Phase::down},
         {key(BTN_TOOL_PEN, 1), abs(ABS_X, 100), abs(ABS_Y, 200), abs(ABS_PRESSURE, 500),
          key(BTN_TOUCH, 1), syn}},
        {"stroke, pressure above the range",
         {{110, 205}, 5000, false, Phase::update},
         {abs(ABS_X, 110), abs(ABS_Y, 205), abs(ABS_PRESSURE, 1024), syn}},
        {"stroke, negative pressure; the eraser flag of a move is ignored",
         {{120, 210}, -3, true, Phase::update},
         {abs(ABS_X, 120), abs(ABS_Y, 210), abs(ABS_PRESSURE, 0), syn}},
        {"lift: tip up, then out of range",
         {{120, 210}, 700, false, Phase::up},
         {abs(ABS_X, 120), abs(ABS_Y, 210), abs(ABS_PRESSURE, 0), key(BTN_TOUCH, 0), syn,
          key(BTN_TOOL_PEN, 0), syn}},
        {"eraser down",
         {{5, 6}, 1024, true, Phase::down},
         {key(BTN_TOOL_RUBBER, 1), abs(ABS_X, 5), abs(ABS_Y, 6), abs(ABS_PRESSURE, 1024),
          key(BTN_TOUCH, 1), syn}},
        {"eraser up, off the desktop",
         {{-4, 2000}, 1024, false, Phase::up},
         {abs(ABS_X, 0), abs(ABS_Y, 1079), abs(ABS_PRESSURE, 0), key(BTN_TOUCH, 0), syn,
          key(BTN_TOOL_RUBBER, 0), syn}},
    };
    for (const auto& step : steps) {
        rec_->events.clear();
        EXPECT_TRUE(pen_->send(step.frame)) << step.what;
        EXPECT_EQ(rec_->events, step.expected) << step.what;
    }
}

TEST_F(UinputPenTest, RefusesMovesAndLiftsWithoutContactAndASecondDown) {
    EXPECT_FALSE(send(Phase::update, 1, 1, 10));
    EXPECT_EQ(pen_->last_error(), "the pen is not down");
    EXPECT_FALSE(send(Phase::up, 1, 1, 10));
    ASSERT_TRUE(send(Phase::down, 1, 1, 10));
    rec_->events.clear();
    EXPECT_FALSE(send(Phase::down, 2, 2, 10));
    EXPECT_EQ(pen_->last_error(), "the pen is down already");
    EXPECT_TRUE(rec_->events.empty());
}

TEST_F(UinputPenTest, DestructionLiftsAPenThatIsDown) {
    ASSERT_TRUE(send(Phase::down, 7, 8, 300, true));
    rec_->events.clear();
    pen_.reset();
    EXPECT_EQ(rec_->events, (Events{abs(ABS_X, 7), abs(ABS_Y, 8), abs(ABS_PRESSURE, 0),
                                    key(BTN_TOUCH, 0), syn, key(BTN_TOOL_RUBBER, 0), syn}));
}

TEST(UinputStream, AMissingOrWrongDeviceFileIsAClearError) {
    std::random_device rd;
    const auto dir =
        std::filesystem::temp_directory_path() / ("vantor-uinput-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    const auto missing = (dir / "uinput").string();
    const auto plain = (dir / "plain").string();
    std::ofstream(plain) << "";
    const DeviceSpec spec = UinputPen::device_spec(100, 100);
    try {
        UinputStream(missing).create(spec);
        ADD_FAILURE() << "made a device through a missing file";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot make the virtual input device \"Vantor pen\": " + missing +
                      ": No such file or directory (the uinput kernel module must be loaded and "
                      "this user allowed to write to it)");
    }
    try {
        UinputStream(plain).create(spec);
        ADD_FAILURE() << "made a device through a plain file";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot make the virtual input device \"Vantor pen\" through " + plain +
                      " (event types): Inappropriate ioctl for device");
    }
    UinputStream never_made(plain);
    const InputEvent one[] = {syn};
    EXPECT_FALSE(never_made.write(one));
    EXPECT_EQ(never_made.last_error(), "the virtual input device has not been made");
    std::filesystem::remove_all(dir);
}

TEST(UinputStream, ThisMachinesDeviceFileIsReportedWhenMissing) {
    if (std::filesystem::exists("/dev/uinput")) {
        GTEST_SKIP() << "/dev/uinput exists; a test must not make real input devices";
    }
    try {
        UinputStream().create(UinputPen::device_spec(100, 100));
        ADD_FAILURE() << "made a device without /dev/uinput";
    } catch (const RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/uinput: No such file or directory"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace vantor::platform::uinput_test
