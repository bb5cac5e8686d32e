// The X11 backend against a private Xvfb: what it sends is read back through XQueryPointer and
// through a small client window that records the events it receives.

// gtest first: Xlib's macros (None, Bool, ...) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// clang-format on

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "gesture_event_handlers/directx_actions.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "platform/input_dispatcher.hpp"
#include "platform/uinput/uinput_pen.hpp"
#include "platform/uinput/uinput_stream.hpp"
#include "platform/uinput/uinput_touch.hpp"
#include "platform/x11/x11_input.hpp"
#include "recording_stream.hpp"
#include "support/xvfb_server.hpp"

namespace vantor::platform::x11_input_test {
namespace {

// A window over the whole screen that holds the focus and logs button and key events.
class EventWindow {
  public:
    // Opens a second connection of its own, so the events logged here are separate from the
    // backend's connection; when the open fails, dpy_ stays null and ok() reports it.
    explicit EventWindow(const std::string& display) {
        dpy_ = XOpenDisplay(display.c_str());
        if (dpy_ == nullptr) return;
        const int screen = DefaultScreen(dpy_);
        XSetWindowAttributes attrs{};
        // With override_redirect set, no window manager can reparent or move the window, so root
        // coordinates and focus stay as set here.
        attrs.override_redirect = True;
        attrs.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask |
                           StructureNotifyMask;
        // The window covers the whole screen, so a button sent at any cursor position lands on it
        // and x_root/y_root match the cursor.
        win_ = XCreateWindow(dpy_, RootWindow(dpy_, screen), 0, 0, DisplayWidth(dpy_, screen),
                             DisplayHeight(dpy_, screen), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWEventMask, &attrs);
        XMapWindow(dpy_, win_);
        XEvent ev;
        // Setting the focus on a window that is not yet viewable fails in X, so this waits for
        // MapNotify first; other events that arrive before it are dropped.
        do {
            XNextEvent(dpy_, &ev);
        } while (ev.type != MapNotify);
        // The focus must be on this window because key events go to the focused window, not to the
        // one under the cursor.
        XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime);
        XSync(dpy_, False);
    }
    ~EventWindow() {
        if (dpy_ != nullptr) XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ != nullptr; }

    // Events received so far: "press 1 at 10 20", "release 3 at ...", "key a", "keyup a".
    std::vector<std::string> events() {
        // XSync flushes the request queue and makes the server deliver whatever it has queued, so
        // XPending sees every event sent before this call.
        XSync(dpy_, False);
        std::vector<std::string> out;
        // Drains the queue, so each call returns only the events since the last events() or
        // typed() call; both methods take from the same queue, so one consumes what the other
        // would have seen.
        while (XPending(dpy_) > 0) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            // Only button and key events are logged; the StructureNotify events the mask also
            // selects are read and discarded.
            if (ev.type == ButtonPress || ev.type == ButtonRelease) {
                out.push_back(std::string(ev.type == ButtonPress ? "press " : "release ") +
                              std::to_string(ev.xbutton.button) + " at " +
                              std::to_string(ev.xbutton.x_root) + " " +
                              std::to_string(ev.xbutton.y_root));
            } else if (ev.type == KeyPress || ev.type == KeyRelease) {
                KeySym sym = NoSymbol;
                char buf[8];
                // Called for the keysym it fills in; the characters written to buf are not used
                // here.
                XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
                const char* name = XKeysymToString(sym);
                out.push_back(std::string(ev.type == KeyPress ? "key " : "keyup ") +
                              (name ? name : "?"));
            }
        }
        return out;
    }

    // The text that the key presses received so far type.
    std::string typed() {
        XSync(dpy_, False);
        std::string text;
        while (XPending(dpy_) > 0) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            // Key releases carry no text, so only presses count.
            if (ev.type != KeyPress) continue;
            KeySym sym = NoSymbol;
            char buf[8];
            const int n = XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
            // Return is mapped to '\n' explicitly, so a typed newline compares equal to the "\n"
            // in the expected strings.
            if (sym == XK_Return) {
                text += '\n';
            } else if (n > 0 && sym != XK_Shift_L) {
                text.append(buf, static_cast<std::size_t>(n));
            }
        }
        return text;
    }

  private:
    Display* dpy_ = nullptr;
    Window win_ = 0;
};

class X11InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tests skip rather than fail when no private Xvfb could be started, and the reason is
        // printed with the skip.
        if (!server_.running()) GTEST_SKIP() << "no private X server: " << server_.why_not();
        // The backend connects to the same private display as the window; the window is made
        // second, after the backend exists.
        input_ = std::make_unique<X11Input>(server_.display());
        window_ = std::make_unique<EventWindow>(server_.display());
        ASSERT_TRUE(window_->ok());
    }
    // A round trip on the backend's connection, so the server has handled what it sent.
    void settle() { input_->cursor_position(); }

    // The 1280x1024 size is what the clamping, work-area and device-spec checks below expect, for
    // example the cursor held at y 1023.
    vantor::testing::XvfbServer server_{"1280x1024x24"};
    std::unique_ptr<X11Input> input_;
    std::unique_ptr<EventWindow> window_;
};

TEST_F(X11InputTest, PlacesTheCursorAndReadsItBack) {
    ASSERT_TRUE(input_->place_cursor({100, 200}));
    // Placing and reading back use the backend's own connection, so no settle() is needed between
    // them.
    EXPECT_EQ(input_->cursor_position(), (PixelPoint{100, 200}));
    // Beyond the screen the server keeps the cursor at the edge; huge values must not wrap.
    ASSERT_TRUE(input_->place_cursor({-50, 5000000}));
    // x -50 is held at 0 and y 5000000 at 1023, the last row of a 1024-row screen; a wrapped value
    // would land elsewhere.
    EXPECT_EQ(input_->cursor_position(), (PixelPoint{0, 1023}));
    // send_mouse_move is checked to reach the same absolute position as place_cursor.
    ASSERT_TRUE(input_->send_mouse_move({640, 512}));
    EXPECT_EQ(input_->cursor_position(), (PixelPoint{640, 512}));
}

TEST_F(X11InputTest, ButtonsArriveAtTheCursor) {
    input_->place_cursor({300, 400});
    EXPECT_TRUE(input_->mouse_button(MouseButton::left, true));
    EXPECT_TRUE(input_->mouse_button(MouseButton::left, false));
    EXPECT_TRUE(input_->mouse_button(MouseButton::right, true));
    EXPECT_TRUE(input_->mouse_button(MouseButton::right, false));
    // The backend's requests must be handled by the server before the window's connection can see
    // the resulting events.
    settle();
    // X button numbers: 1 is left and 3 is right; every event carries the position set above.
    EXPECT_EQ(window_->events(),
              (std::vector<std::string>{"press 1 at 300 400", "release 1 at 300 400",
                                        "press 3 at 300 400", "release 3 at 300 400"}));
}

TEST_F(X11InputTest, WheelSendsWholeNotchesAndKeepsTheRemainderPerDirection) {
    input_->place_cursor({10, 10});
    // 360 makes three notches of 120, and each notch is a press and a release, so 6 events.
    EXPECT_TRUE(input_->wheel(360));  // three notches forward
    settle();
    EXPECT_EQ(window_->events().size(), 6u);
    // After 60 forward and -90 backward, neither direction has 120 yet, so no event is sent.
    EXPECT_TRUE(input_->wheel(60));   // half a notch: nothing yet
    EXPECT_TRUE(input_->wheel(-90));  // backward keeps its own remainder
    settle();
    EXPECT_TRUE(window_->events().empty());
    // Forward 60 + 60 = 120 gives one button 4 notch; backward -90 + -30 = -120 gives one button 5
    // notch; wheel(0) sends nothing and still returns true.
    EXPECT_TRUE(input_->wheel(60));  // the forward halves make one notch
    EXPECT_TRUE(input_->wheel(-30));
    EXPECT_TRUE(input_->wheel(0));
    settle();
    EXPECT_EQ(window_->events(),
              (std::vector<std::string>{"press 4 at 10 10", "release 4 at 10 10",
                                        "press 5 at 10 10", "release 5 at 10 10"}));
}

TEST_F(X11InputTest, ARunawayWheelAmountIsBounded) {
    input_->place_cursor({10, 10});
    // An amount near the int minimum would be about 17.9 million notches; the backend stops at
    // 1000, which is 2000 press and release events.
    EXPECT_TRUE(input_->wheel(-2147483647));
    settle();
    EXPECT_EQ(window_->events().size(), 2000u);
}

TEST_F(X11InputTest, VirtualKeysAndScanCodesReachTheFocusedWindow) {
    input_->place_cursor({10, 10});
    // Each key is sent down and then up, and the window sees them in that order, as the expected
    // list shows.
    EXPECT_TRUE(input_->key(vk::control, true));
    EXPECT_TRUE(input_->key(vk::control, false));
    EXPECT_TRUE(input_->key(vk::letter_a + 2, true));  // C
    EXPECT_TRUE(input_->key(vk::letter_a + 2, false));
    // Plain scan codes and extended ones (the second field) are mapped to keysyms through the
    // backend's own table.
    EXPECT_TRUE(input_->scan_key({0x1E, false}, true));  // A
    EXPECT_TRUE(input_->scan_key({0x1E, false}, false));
    EXPECT_TRUE(input_->scan_key({0x48, true}, true));  // arrow up
    EXPECT_TRUE(input_->scan_key({0x48, true}, false));
    EXPECT_TRUE(input_->key(vk::f1 + 4, true));  // F5
    EXPECT_TRUE(input_->key(vk::f1 + 4, false));
    settle();
    EXPECT_EQ(
        window_->events(),
        (std::vector<std::string>{"key Control_L", "keyup Control_L", "key c", "keyup c", "key a",
                                  "keyup a", "key Up", "keyup Up", "key F5", "keyup F5"}));
}

TEST_F(X11InputTest, KeyRecordsScanValuesAndClicksReachTheFocusedWindow) {
    using Form = KeyRecord::Form;
    // One row per output form: the closure sends a down or an up, and keysym names what the window
    // should log for both.
    struct Case {
        const char* what;
        std::function<bool(X11Input&, bool)> send;
        const char* keysym;  // what the window sees; null: nothing
    };
    // Builds a KeyRecord sender; form, key and extended are captured by value so each case keeps
    // its own copy.
    const auto record = [](Form form, VirtualKey key, bool extended = false) {
        return [=](X11Input& in, bool down) {
            KeyRecord r;
            r.form = form;
            r.key = key;
            r.extended = extended;
            r.down = down;
            return in.send_key(r);
        };
    };
    const auto unicode = [](char16_t unit) {
        return [=](X11Input& in, bool down) {
            KeyRecord r;
            r.form = Form::unicode;
            r.unit = unit;
            r.down = down;
            return in.send_key(r);
        };
    };
    // Scan cases go through scan_key, not send_key, with the same down/up pair.
    const auto scan = [](std::uint16_t code, bool extended = false) {
        return [=](X11Input& in, bool down) { return in.scan_key({code, extended}, down); };
    };
    const Case cases[] = {
        {"shortcut ctrl", record(Form::shortcut, vk::control), "Control_L"},
        {"shortcut a", record(Form::shortcut, vk::letter_a), "a"},
        {"shortcut help", record(Form::shortcut, 0x2F), "Help"},
        {"controller insert", record(Form::controller, vk::insert, true), "Insert"},
        {"controller left shift", record(Form::controller, vk::left_shift), "Shift_L"},
        {"unicode a on the map", unicode(u'a'), "a"},
        {"scan insert", scan(0x4D2), "Insert"},
        {"scan home", scan(0x4C7), "Home"},
        {"scan left windows", scan(0x4DB), "Super_L"},
        {"scan divide", scan(0x4B5), "KP_Divide"},
        {"scan print screen", scan(0xB7), "Print"},
        {"scan pause", scan(0xC5), "Pause"},
        {"scan up arrow", scan(0x48, true), "Up"},
        {"scan space", scan(0x39), "space"},
        {"lone E0", scan(0xE0), nullptr},
    };
    input_->place_cursor({10, 10});
    for (const auto& c : cases) {
        // On failure the backend's last_error is printed with the case name.
        EXPECT_TRUE(c.send(*input_, true)) << c.what << ": " << input_->last_error();
        EXPECT_TRUE(c.send(*input_, false)) << c.what << ": " << input_->last_error();
        settle();
        const auto expected = c.keysym ? std::vector<std::string>{std::string("key ") + c.keysym,
                                                                  std::string("keyup ") + c.keysym}
                                       : std::vector<std::string>{};
        EXPECT_EQ(window_->events(), expected) << c.what;
    }
    // Characters the map lacks hold a key code of their own from down to up, several at once.
    for (const char16_t unit : {u'\u00e9', u'\u00fc'}) EXPECT_TRUE(unicode(unit)(*input_, true));
    for (const char16_t unit : {u'\u00e9', u'\u00fc'}) EXPECT_TRUE(unicode(unit)(*input_, false));
    settle();
    EXPECT_EQ(window_->events().size(), 4u);
    EXPECT_FALSE(unicode(0xD83D)(*input_, true));  // half of a surrogate pair
    // A control character with no key is refused.
    EXPECT_FALSE(unicode(0x07)(*input_, true));
    EXPECT_FALSE(record(Form::shortcut, 0x1E)(*input_, true));  // no symbol for "accept"
    // The refusal message names the key by its value in lowercase hexadecimal.
    EXPECT_NE(input_->last_error().find("0x1e"), std::string::npos) << input_->last_error();

    input_->place_cursor({30, 40});
    EXPECT_TRUE(input_->click(MouseButton::left));
    EXPECT_TRUE(input_->click(MouseButton::right));
    // A middle click is refused, and the expected list below shows that nothing of it reached the
    // window.
    EXPECT_FALSE(input_->click(MouseButton::middle));
    settle();
    EXPECT_EQ(window_->events(),
              (std::vector<std::string>{"press 1 at 30 40", "release 1 at 30 40",
                                        "press 3 at 30 40", "release 3 at 30 40"}));
}

// The key outputs' names and characters, end to end: the scan-code table's names, shortcut
// hotkeys and typed text reach the focused window as the keys they name.
TEST_F(X11InputTest, KeyOutputNamesAndCharactersReachTheFocusedWindow) {
    // The no-op deleter lets the dispatcher share the backend while input_ keeps sole ownership,
    // so the fixture still destroys it exactly once.
    std::shared_ptr<SystemInput> shared(input_.get(), [](SystemInput*) {});
    auto dispatcher = std::make_shared<InputDispatcher>(shared);
    // The Keyboard sends through the same dispatcher; the callback given to it does nothing.
    keyboard::Keyboard general(dispatcher, [](double) {});
    input_->place_cursor({10, 10});
    struct Case {
        const char* name;
        const char* keysym;
    };
    const Case cases[] = {
        {"esc", "Escape"},
        {"f12", "F12"},
        {"`", "grave"},
        {"0", "0"},
        {"backspace", "BackSpace"},
        {"insert", "Insert"},
        {"pagedown", "Next"},
        {"del", "Delete"},
        {"end", "End"},
        {"divide", "KP_Divide"},
        {"multiply", "KP_Multiply"},
        {"\\", "backslash"},
        {"enter", "Return"},
        {"shiftright", "Shift_R"},
        {"ctrlright", "Control_R"},
        {"win", "Super_L"},
        {"space", "space"},
        {"printscreen", "Print"},
        {"pause", "Pause"},
        {"up", "Up"},
        {"left", "Left"},
        {"down", "Down"},
        {"right", "Right"},
        {"m", "m"},
    };
    for (const auto& c : cases) {
        // Each name is looked up in the scan-code table through the dispatcher; an unknown name
        // stops the test.
        const auto code = directx_actions::scan_code_for(c.name, *dispatcher);
        ASSERT_TRUE(code) << c.name;
        // Down and up are both scheduled at offset 0 and waited for, so both have been sent before
        // settle() runs.
        dispatcher->wait(dispatcher->schedule({{0.0, {QueuedInput::Kind::scan_down, *code}},
                                               {0.0, {QueuedInput::Kind::scan_up, *code}}}));
        settle();
        EXPECT_EQ(window_->events(), (std::vector<std::string>{std::string("key ") + c.keysym,
                                                               std::string("keyup ") + c.keysym}))
            << c.name;
    }
    // Keys are pressed in the given order and released in reverse, giving Control_L, Prior, Prior
    // up, Control_L up.
    general.hotkey_combination({"Ctrl", "pgup"});
    settle();
    EXPECT_EQ(window_->events(), (std::vector<std::string>{"key Control_L", "key Prior",
                                                           "keyup Prior", "keyup Control_L"}));
    general.type_write("Hi, there! #1");
    settle();
    // The text typed by type_write ends in a Return here, so the window's text gains the trailing
    // newline.
    EXPECT_EQ(window_->typed(), "Hi, there! #1\n");
    // The dispatcher is closed before it and the shared backend go out of scope.
    dispatcher->close();
}

TEST_F(X11InputTest, NumLockAndTheFixedLayout) {
    // The initial Num Lock state is not assumed: each press and release must flip it relative to
    // before.
    const bool before = input_->num_lock_on();
    input_->key(vk::num_lock, true);
    input_->key(vk::num_lock, false);
    settle();
    EXPECT_NE(input_->num_lock_on(), before);
    input_->key(vk::num_lock, true);
    input_->key(vk::num_lock, false);
    settle();
    EXPECT_EQ(input_->num_lock_on(), before);
    // layout_key gives the key and the shift it needs: 'A' and '?' need shift (1), ';' needs none
    // (0), and é has no key on the fixed layout.
    EXPECT_EQ(input_->layout_key(U'A'), (LayoutKey{vk::letter_a, 1}));
    EXPECT_EQ(input_->layout_key(U'?'), (LayoutKey{vk::oem_2, 1}));
    EXPECT_EQ(input_->layout_key(U';'), (LayoutKey{vk::oem_1, 0}));
    EXPECT_FALSE(input_->layout_key(U'\u00e9'));
    EXPECT_EQ(input_->scan_code_of(vk::up), 0x48);
    EXPECT_EQ(input_->scan_code_of(vk::right), 0x4D);
    // A key without a scan code gives 0 rather than failing.
    EXPECT_EQ(input_->scan_code_of(0xFF), 0);
}

TEST_F(X11InputTest, UnknownKeysAreRefusedWithoutEndingTheProcess) {
    // Unknown keys make the call return false with a message, and the process keeps running.
    EXPECT_FALSE(input_->key(0xFF, true));
    EXPECT_FALSE(input_->scan_key({0x7F, true}, true));
    EXPECT_FALSE(input_->last_error().empty());
}

TEST_F(X11InputTest, TypesTextWithShiftedAndUnmappedCharacters) {
    input_->place_cursor({10, 10});
    EXPECT_TRUE(input_->type_text("Hi, there! #1\n"));
    settle();
    EXPECT_EQ(window_->typed(), "Hi, there! #1\n");
    // A character the US map lacks is typed through a key code bound for the moment.
    EXPECT_TRUE(input_->type_text("\xC3\xA9"));  // e acute
    settle();
    EXPECT_FALSE(window_->events().empty());
    // A lead byte with no continuation byte is invalid UTF-8, and the whole call is refused.
    EXPECT_FALSE(input_->type_text("bad \xC3"));
}

TEST_F(X11InputTest, OneMonitorCoveringTheScreen) {
    // A single screen is reported as one work area starting at the origin with the server's full
    // size.
    EXPECT_EQ(input_->monitor_work_areas(), (std::vector<WorkArea>{{0, 0, 1280, 1024}}));
    EXPECT_EQ(input_->primary_screen_size(), (ScreenSize{1280, 1024}));
}

TEST_F(X11InputTest, TouchAndPenDevicesSpanTheScreen) {
    // The factory hands out streams that record the device specs they are opened with, instead of
    // opening a device.
    auto rec = std::make_shared<testing::Recorded>();
    X11Input input(server_.display(),
                   [rec] { return std::make_unique<testing::RecordingStream>(rec); });
    const TouchContact contact{0, {2000, 30}, 5, ContactPhase::down, 32000, 90};
    // Injecting before init_touch fails with the fixed message checked next.
    EXPECT_FALSE(input.inject_touch(std::span(&contact, 1)));
    EXPECT_EQ(input.last_error(), "touch input has not been set up");
    ASSERT_TRUE(input.init_touch(2, 32000));
    // A second init_touch succeeds without opening another device, so only two specs, touch then
    // pen, are recorded.
    ASSERT_TRUE(input.init_touch(2, 32000));  // set up once
    ASSERT_TRUE(input.init_pen());
    ASSERT_EQ(rec->specs.size(), 2u);
    // Both specs are sized from the X screen, 1280 by 1024.
    EXPECT_EQ(rec->specs[0], UinputTouch::device_spec({2, 1280, 1024, 32000}));
    EXPECT_EQ(rec->specs[1], UinputPen::device_spec(1280, 1024));
    EXPECT_TRUE(input.inject_touch(std::span(&contact, 1)));
    // An update phase is refused while the pen is not down.
    EXPECT_FALSE(input.inject_pen({{1, 1}, 10, false, ContactPhase::update}));
    EXPECT_EQ(input.last_error(), "the pen is not down");
}

TEST_F(X11InputTest, TouchAndPenWithoutADeviceFileAndNonWebAddressesAreRefused) {
    X11Input input(server_.display(),
                   [] { return std::make_unique<UinputStream>("/nonexistent/uinput"); });
    EXPECT_FALSE(input.init_touch(2, 32000));
    // The error carries the path and the system's message for the failed open.
    EXPECT_NE(input.last_error().find("/nonexistent/uinput: No such file or directory"),
              std::string::npos)
        << input.last_error();
    const TouchContact contact{};
    // After a failed init_touch, injection is still refused.
    EXPECT_FALSE(input.inject_touch(std::span(&contact, 1)));
    EXPECT_FALSE(input.init_pen());
    EXPECT_NE(input.last_error().find("Vantor pen"), std::string::npos) << input.last_error();
    EXPECT_FALSE(input.inject_pen({}));
    // A file URL and a string that reads like a command-line option are both refused.
    EXPECT_FALSE(input_->open_url("file:///etc/passwd"));
    EXPECT_FALSE(input_->open_url("--help"));
}

TEST(SystemInputSelection, TheDisplayOfTheSessionIsUsed) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        // With no DISPLAY set, choosing the system input throws instead of returning null.
        EXPECT_THROW(system_input(), RuntimeError);
        return;
    }
    const auto input = system_input();
    ASSERT_NE(input, nullptr);
    // The second call returns the same pointer as the first.
    EXPECT_EQ(system_input(), input);  // chosen once
    EXPECT_FALSE(input->monitor_work_areas().empty());
}

TEST(X11InputConnect, AnUnreachableDisplayIsAClearError) {
    try {
        // Constructing against a display nobody serves must throw, and the message names the
        // display.
        X11Input input(":4999");
        FAIL() << "connected to a display that does not exist";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open the X display :4999");
    }
}

}  // namespace
}  // namespace vantor::platform::x11_input_test
