// The key outputs against the recording backend, with the dispatcher stepped on a fake clock:
// what each operation sends, in which order and when, the fail-safes, the latched modifiers and
// the release of everything held.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/errors.hpp"
#include "gesture_event_handlers/directx_actions.hpp"
#include "gesture_event_handlers/gesture_event_handlers.hpp"
#include "gesture_event_handlers/handler_test_support.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "platform/corner_fail_safe.hpp"
#include "platform/input_dispatcher.hpp"
#include "platform/recording/recording_input.hpp"
#include "support/fake_clock.hpp"

namespace vantor::key_output_test {
namespace {

using platform::InputDispatcher;
using platform::PixelPoint;
using platform::RecordingInput;
using Calls = std::vector<std::string>;

// Fixture that wires one recording backend and one fake clock into a single dispatcher, which the
// hotkey keyboard, the scan-code keyboard and the clicker all share, so each test reads every
// output as one ordered list of records; the corner fail-safe switch is on for the fixture's whole
// lifetime.
class KeyOutput : public ::testing::Test {
  protected:
    // The constructor body can use input and clock because their in-class initializers run before
    // it; the cursor starts at 500,500 so no corner check fires unless a test moves it to a corner
    // such as 0,0 or 1919,1079.
    KeyOutput() {
        input->set_cursor({500, 500});
        // The dispatcher's wait callback advances the fake clock, so any wait inside the
        // dispatcher costs no real time and moves time forward as if it had happened.
        dispatcher = std::make_shared<InputDispatcher>(input, clock,
                                                       [this](double s) { clock->advance(s); });
        // The keyboard's pause callback both records the pause length and advances the clock,
        // which lets tests check how many pauses a call made and how long each was.
        kb = std::make_unique<keyboard::Keyboard>(dispatcher, [this](double s) {
            pauses.push_back(s);
            clock->advance(s);
        });
        scan = std::make_unique<directx_actions::Keyboard>(dispatcher);
        clicker = std::make_unique<directx_actions::Clicker>(dispatcher);
    }
    // Sends what is due, then hands back what was sent so far and forgets it.
    Calls sent() {
        // Pumping sends queued records whose time has come; without it a scan-code key-up due at
        // the current fake time would not appear in the returned list.
        dispatcher->pump();
        auto calls = input->calls();
        // Clearing makes each call return only what was sent since the previous call, so
        // successive expectations compare per-operation deltas.
        input->clear_calls();
        return calls;
    }
    void advance(double s) { clock->advance(s); }
    // Dereferences the lookup without a check, so callers must pass a name that is in the
    // special-key table.
    keyboard::SpecialKey special(const std::string& name) { return *kb->special_key(name); }

    // Turns the corner switch on here; a nested ScopedCornerFailSafe in a test body overrides it
    // only until that scope ends.
    platform::ScopedCornerFailSafe fail_safe_on{true};
    std::shared_ptr<RecordingInput> input = std::make_shared<RecordingInput>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Only the keyboard's pauses land here; waits made by the dispatcher itself go through its own
    // callback and are not recorded.
    std::vector<double> pauses;
    std::shared_ptr<InputDispatcher> dispatcher;
    std::unique_ptr<keyboard::Keyboard> kb;
    std::unique_ptr<directx_actions::Keyboard> scan;
    std::unique_ptr<directx_actions::Clicker> clicker;
};

// Prefixes each event with the tag the recording backend puts on hotkey-path records, so {"0x56
// up"} becomes {"shortcut 0x56 up"}.
Calls shortcut(std::initializer_list<const char*> events) {
    Calls out;
    for (const char* e : events) out.push_back(std::string("shortcut ") + e);
    return out;
}

// Every case runs on the same keyboard; pauses are cleared per case and sent() drains records, so
// each case must show its own records and exactly one 0.1 s pause, even the empty combination.
TEST_F(KeyOutput, ShortcutsSendTheirKeysThenPauseOnTheCaller) {
    struct Case {
        const char* what;
        std::function<void(keyboard::Keyboard&)> call;
        Calls expected;
    };
    // Named shortcuts press their modifiers, then the key, and release in reverse order; "switch"
    // shows this with three keys going up in the opposite order they went down.
    const Case cases[] = {
        {"paste", [](auto& k) { k.shortcut("paste"); },
         shortcut({"0x11 down", "0x56 down", "0x56 up", "0x11 up"})},
        {"switch", [](auto& k) { k.shortcut("switch"); },
         shortcut({"0x11 down", "0x10 down", "0x09 down", "0x09 up", "0x10 up", "0x11 up"})},
        {"close", [](auto& k) { k.shortcut("close"); },
         shortcut({"0x12 down", "0x73 down", "0x73 up", "0x12 up"})},
        {"windows_run", [](auto& k) { k.shortcut("windows_run"); },
         shortcut({"0x5b down", "0x52 down", "0x52 up", "0x5b up"})},
        {"volume_up", [](auto& k) { k.shortcut("volume_up"); }, shortcut({"0xaf down", "0xaf up"})},
        {"page_down", [](auto& k) { k.shortcut("page_down"); }, shortcut({"0x22 down", "0x22 up"})},
        {"right_arrow", [](auto& k) { k.shortcut("right_arrow"); },
         shortcut({"0x27 down", "0x27 up"})},
        // "Ctrl" is lower-cased, "V" keeps its case and so needs Shift around each event.
        {"Ctrl V",
         [](auto& k) {
             k.hotkey_combination({"Ctrl", "V"});
         },
         shortcut({"0x11 down", "0x10 down", "0x56 down", "0x10 up", "0x10 down", "0x56 up",
                   "0x10 up", "0x11 up"})},
        // A name without an entry sends nothing and raises nothing.
        {"ctrl nosuch",
         [](auto& k) {
             // The unknown name is dropped, but the modifier before it still goes down and back
             // up.
             k.hotkey_combination({"ctrl", "nosuch"});
         },
         shortcut({"0x11 down", "0x11 up"})},
        {"no names", [](auto& k) { k.hotkey_combination({}); }, {}},
    };
    for (const auto& c : cases) {
        pauses.clear();
        c.call(*kb);
        EXPECT_EQ(sent(), c.expected) << c.what;
        // One pause of 0.1 s per call, also for the call that sent no records at all.
        EXPECT_EQ(pauses, std::vector<double>{0.1}) << c.what;
    }
    // Holding nothing after all cases shows that each key-down across every case was matched by a
    // key-up.
    EXPECT_TRUE(input->held().empty());
}

// Every row of the shortcut table sends its keys and lets all of them go: a hotkey with one
// pause (and a second for typed text), a scan-code press with none; a name without a row is a
// KeyError that sends nothing.
TEST_F(KeyOutput, EveryShortcutSendsItsKeysAndReleasesThem) {
    // Walks the whole shortcut table; SCOPED_TRACE names the row if any expectation fails.
    for (const keyboard::Shortcut& row : keyboard::kShortcuts) {
        SCOPED_TRACE(row.name);
        pauses.clear();
        kb->shortcut(row.name);
        const Calls calls = sent();
        ASSERT_FALSE(calls.empty());
        const auto downs = std::count_if(calls.begin(), calls.end(),
                                         [](const std::string& c) { return c.ends_with(" down"); });
        // Records are exactly twice the key-downs, so each down has its up; paste, for example,
        // gives 2 downs and 4 records.
        EXPECT_EQ(2 * static_cast<std::size_t>(downs), calls.size());
        EXPECT_TRUE(input->held().empty());
        const bool hotkey = row.output == keyboard::ShortcutOutput::hotkey;
        // Hotkey rows pause once, or twice when they also type text as "macros" does below;
        // scan-code rows never call the keyboard's pause.
        EXPECT_EQ(pauses.size(), hotkey ? (row.typed ? 2u : 1u) : 0u);
        // Lookup hands back the address of the table row itself, so the pointer must equal the row
        // being iterated.
        EXPECT_EQ(keyboard::find_shortcut(row.name), &row);
    }
    // Lookup is case-sensitive ("Copy" fails although "copy" is a row), and "hotkey_combination"
    // is a registry function but not a table row.
    EXPECT_THROW(kb->shortcut("Copy"), KeyError);
    EXPECT_THROW(kb->shortcut("hotkey_combination"), KeyError);
    // The two failed lookups sent nothing.
    EXPECT_TRUE(sent().empty());
}

TEST_F(KeyOutput, TypingSendsEachCharacterAndEnterThenPauses) {
    kb->type_write("Hello");
    // An upper-case letter gets Shift wrapped separately around its down and its up, lower-case
    // letters go out plain, and the text ends with one extra down/up pair.
    EXPECT_EQ(sent(),
              shortcut({"0x10 down", "0x48 down", "0x10 up", "0x10 down", "0x48 up", "0x10 up",
                        "0x45 down", "0x45 up", "0x4c down", "0x4c up", "0x4c down", "0x4c up",
                        "0x4f down", "0x4f up", "0x0d down", "0x0d up"}));
    // A whole typed text pauses once, not once per character.
    EXPECT_EQ(pauses, std::vector<double>{0.1});
    // No entry for the accented letter: skipped.
    kb->type_write("caf\xC3\xA9");
    EXPECT_EQ(sent(), shortcut({"0x43 down", "0x43 up", "0x41 down", "0x41 up", "0x46 down",
                                "0x46 up", "0x0d down", "0x0d up"}));
    kb->type_write("");
    // An empty text still sends the closing pair.
    EXPECT_EQ(sent(), shortcut({"0x0d down", "0x0d up"}));
    pauses.clear();
    // "macros" is a hotkey followed by typed text, so its records are the two runs back to back
    // and it pauses twice.
    kb->shortcut("macros");
    EXPECT_EQ(sent(),
              shortcut({"0x5b down", "0x52 down", "0x52 up", "0x5b up", "0x43 down", "0x43 up",
                        "0x4d down", "0x4d up", "0x44 down", "0x44 up", "0x0d down", "0x0d up"}));
    // Inner parentheses keep the braced initializer from being split into two macro arguments.
    EXPECT_EQ(pauses, (std::vector<double>{0.1, 0.1}));
}

TEST_F(KeyOutput, CornerFailSafeRefusesShortcutsWhileTheSwitchIsOn) {
    // 1919,1079 is the bottom-right corner of the 1920x1080 primary screen the corner test below
    // uses.
    input->set_cursor({1919, 1079});
    EXPECT_THROW(kb->shortcut("paste"), FailSafeError);
    EXPECT_THROW(kb->type_write("x"), FailSafeError);
    EXPECT_THROW(kb->shortcut("right_arrow"), FailSafeError);
    // Refusal happens before any record is sent or any pause is taken.
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(pauses.empty());
    // Controller injection has no fail-safe.
    kb->press(std::string("a"));
    EXPECT_EQ(sent(), (Calls{"controller 0x41 down", "controller 0x41 up"}));
    {
        // With the switch off the hotkey goes through with its four records; the previous setting
        // returns when this block ends.
        platform::ScopedCornerFailSafe off(false);
        kb->shortcut("paste");
        EXPECT_EQ(sent().size(), 4u);
        // The arrow presses are refused on the top-left pixel whatever the switch says.
        input->set_cursor({0, 0});
        // The arrow press is still refused at the origin because that check does not depend on the
        // switch.
        EXPECT_THROW(kb->shortcut("up_arrow_press"), FailSafeError);
        EXPECT_TRUE(sent().empty());
    }
    // The block has ended, so the switch is on again and the origin refuses an ordinary hotkey
    // with a fixed message.
    input->set_cursor({0, 0});
    try {
        kb->shortcut("copy");
        FAIL() << "no fail-safe error";
    } catch (const FailSafeError& e) {
        EXPECT_STREQ(e.what(),
                     "Fail-safe triggered by the pointer moving to a corner of the screen");
    }
}

// The four corners of a 1920x1080 screen raise; a point one pixel off a corner, or just beyond the
// screen, does not.
TEST_F(KeyOutput, EveryCornerOfThePrimaryScreenIsAFailSafePoint) {
    for (const PixelPoint p :
         {PixelPoint{0, 0}, PixelPoint{1919, 0}, PixelPoint{0, 1079}, PixelPoint{1919, 1079}}) {
        input->set_cursor(p);
        EXPECT_THROW(kb->type_write("ab"), FailSafeError) << p.x << " " << p.y;
    }
    for (const PixelPoint p : {PixelPoint{1, 0}, PixelPoint{1920, 1080}, PixelPoint{1918, 1079}}) {
        input->set_cursor(p);
        EXPECT_NO_THROW(kb->type_write("ab")) << p.x << " " << p.y;
    }
    // Three accepted calls each send six records: two letters and the closing pair, a down and an
    // up each.
    EXPECT_EQ(sent().size(), 3u * 6u);
}

// Controller presses tap lower-case characters directly, type characters that need Shift as
// Unicode records, mark extended keys with "ext", and latch modifiers until the next tap.
TEST_F(KeyOutput, ControllerPressesTapKeysAndLatchModifiers) {
    kb->press(std::string("a"));
    EXPECT_EQ(sent(), (Calls{"controller 0x41 down", "controller 0x41 up"}));
    // The layout needs Shift for "A": typed as the character.
    kb->press(std::string("A"));
    EXPECT_EQ(sent(), (Calls{"unicode U+0041 down", "unicode U+0041 up"}));
    kb->press(special("insert"));
    EXPECT_EQ(sent(), (Calls{"controller 0x2d ext down", "controller 0x2d ext up"}));
    // Shift, then a: "A" is typed and nothing stays held.
    kb->press(special("shift"));
    // A latched modifier is already down and held before anything is tapped.
    EXPECT_EQ(input->held(), Calls{"controller 0xa0"});
    // The tap wraps the latched Shift around itself and releases it, which is why held() is empty
    // afterwards.
    kb->press(std::string("a"));
    EXPECT_EQ(sent(), (Calls{"controller 0xa0 down", "controller 0x41 down", "controller 0x41 up",
                             "controller 0xa0 up"}));
    EXPECT_TRUE(input->held().empty());
    // Windows twice: down, then up.
    kb->press(special("windows"));
    // Pressing a latched modifier a second time releases it instead of tapping anything.
    kb->press(special("windows"));
    EXPECT_EQ(sent(), (Calls{"controller 0x5b down", "controller 0x5b up"}));
    // Ctrl and Alt latch together and are released in reverse order after a tap.
    kb->press(special("ctrl"));
    kb->press(special("alt"));
    kb->press(special("delete"));
    EXPECT_EQ(sent(),
              (Calls{"controller 0x11 down", "controller 0x12 down", "controller 0x2e ext down",
                     "controller 0x2e ext up", "controller 0x12 up", "controller 0x11 up"}));
    // A latch with nothing tapped is let go by release_latched, which sends the up that matches
    // the earlier down.
    kb->press(special("ctrl"));
    kb->release_latched();
    EXPECT_EQ(sent(), (Calls{"controller 0x11 down", "controller 0x11 up"}));
    // The controller path never calls the keyboard's pause.
    EXPECT_TRUE(pauses.empty());
    // A string must be exactly one character: two characters, an empty string and a special-key
    // name given as a string all raise ValueError carrying the input as its message.
    for (const char* bad : {"ab", "", "ctrl"}) {
        try {
            kb->press(std::string(bad));
            FAIL() << bad;
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), bad);
        }
    }
    EXPECT_TRUE(sent().empty());
}

// key_combination presses every element in order and then releases them in the same order, not
// reversed.
TEST_F(KeyOutput, KeyCombinationsCheckEveryElementFirstAndReleaseInPressOrder) {
    kb->key_combination(std::vector<std::string>{"ctrl", "v"});
    EXPECT_EQ(sent(), (Calls{"controller 0x11 down", "controller 0x56 down", "controller 0x11 up",
                             "controller 0x56 up"}));
    // A plain string is split into its characters, so "ab" presses a and b together.
    kb->key_combination(std::string("ab"));
    EXPECT_EQ(sent(), (Calls{"controller 0x41 down", "controller 0x42 down", "controller 0x41 up",
                             "controller 0x42 up"}));
    // "1" is sent with Shift as two keys; the pair is not turned into a different character.
    kb->key_combination(std::vector<std::string>{"shift", "1"});
    EXPECT_EQ(sent(), (Calls{"controller 0xa0 down", "controller 0x31 down", "controller 0xa0 up",
                             "controller 0x31 up"}));
    // All elements are checked before any is pressed, so a bad second element sends nothing even
    // though "ctrl" was valid; the message names the first bad element, which is "Ctrl" in the
    // last case because case matters.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"ctrl", "tab"}, {"ctrl", "\xC3\xA9"}, {"ctrl", ""}, {"Ctrl", "v"}}) {
        try {
            kb->key_combination(bad);
            FAIL() << bad[1];
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), bad[0] == "Ctrl" ? "Ctrl" : bad[1]);
        }
        EXPECT_TRUE(sent().empty());
    }
    // A refused key-down still gets its key-up, in press order.
    input->refuse("controller 0x11 down");
    kb->key_combination(std::vector<std::string>{"ctrl", "c"});
    EXPECT_EQ(sent(), (Calls{"controller 0x11 down refused", "controller 0x43 down",
                             "controller 0x11 up", "controller 0x43 up"}));
    // Restores acceptance so later records are not marked refused.
    input->accept_all();
    // A latched modifier goes up after the combination.
    kb->press(special("alt"));
    kb->key_combination(std::vector<std::string>{"f4"});
    EXPECT_EQ(sent(), (Calls{"controller 0x12 down", "controller 0x73 down", "controller 0x73 up",
                             "controller 0x12 up"}));
    EXPECT_TRUE(input->held().empty());
}

// Each case is called, drained at once, then drained again after 0.1 s, so records sent at the
// call land in now and a key-up queued for 0.1 s later lands in after_hold.
TEST_F(KeyOutput, ScanCodeOperationsQueueTheirRecordsAndReturnAtOnce) {
    struct Case {
        const char* what;
        std::function<void()> call;
        Calls now;
        // Records that only appear once the fake clock has moved 0.1 s and the queue has been
        // pumped.
        Calls after_hold;  // 0.1 s later
    };
    const Case cases[] = {
        {"press Space lower-cases",
         [&] { scan->key_press("Space"); },
         {"scan 0x39 down"},
         {"scan 0x39 up"}},
        {"down Space is not in the table", [&] { scan->key_down("Space"); }, {}, {}},
        {"press A is not in the table", [&] { scan->key_press("A"); }, {}, {}},
        {"insert carries 0x4d2 unextended",
         [&] { scan->key_press("insert"); },
         {"scan 0x4d2 down"},
         {"scan 0x4d2 up"}},
        {"down and up",
         [&] {
             // Separate down and up calls send both records at once with nothing left for later.
             scan->key_down("w");
             scan->key_up("w");
         },
         {"scan 0x11 down", "scan 0x11 up"},
         {}},
        {"arrow with Num Lock off",
         [&] { scan->key_press("up"); },
         {"scan e0 0x48 down"},
         {"scan e0 0x48 up"}},
        {"right click", [&] { clicker->right_click(); }, {"click right"}, {}},
        {"left click", [&] { clicker->left_click(); }, {"click left"}, {}},
    };
    // Cases run back to back on one clock, so each starts 0.1 s after the previous one.
    for (const auto& c : cases) {
        c.call();
        EXPECT_EQ(sent(), c.now) << c.what;
        advance(0.1);
        EXPECT_EQ(sent(), c.after_hold) << c.what;
    }
    // With Num Lock on, an arrow's down is preceded by an extra record and its up followed by the
    // matching one, wrapping the arrow.
    input->set_num_lock(true);
    scan->key_down("up");
    EXPECT_EQ(sent(), (Calls{"scan 0xe0 down", "scan e0 0x48 down"}));
    scan->key_up("up");
    EXPECT_EQ(sent(), (Calls{"scan e0 0x48 up", "scan 0xe0 up"}));
    // Repeated key-downs each go out.
    scan->key_down("a");
    advance(0.05);
    scan->key_down("a");
    EXPECT_EQ(sent(), (Calls{"scan 0x1e down", "scan 0x1e down"}));
    scan->key_up("a");
    // Drains the key-up so the held check below sees nothing down.
    sent();
    // The scan-code path never calls the keyboard's pause.
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(input->held().empty());
}

// The press queues a's key-up for 0.1 s; the key-down at 0.05 is due at once but waits behind that
// up because it is the same key, while b goes out immediately.
TEST_F(KeyOutput, EventsOfOneKeyKeepTheirCallOrder) {
    scan->key_press("a");
    advance(0.05);
    scan->key_down("a");  // due before the press's key-up, but called after it
    scan->key_down("b");  // another key is not held back
    EXPECT_EQ(sent(), (Calls{"scan 0x1e down", "scan 0x30 down"}));
    advance(0.06);
    // At 0.11 the press's up is due and the waiting down follows it, leaving a held again
    // alongside b.
    EXPECT_EQ(sent(), (Calls{"scan 0x1e up", "scan 0x1e down"}));
    EXPECT_EQ(input->held(), (Calls{"scan 0x1e", "scan 0x30"}));
}

// At the origin the scan path refuses new downs, clicks, ups of keys not held and presses,
// reporting on stderr rather than throwing, yet still lets a held key go.
TEST_F(KeyOutput, TheOriginFailSafeDropsNewDownsAndClicksButNeverAHeldKeysRelease) {
    scan->key_down("a");
    EXPECT_EQ(sent(), Calls{"scan 0x1e down"});
    input->set_cursor({0, 0});
    ::testing::internal::CaptureStderr();
    scan->key_down("b");
    clicker->left_click();
    scan->key_up("c");  // not down here: refused like a new input
    scan->key_up("a");
    scan->key_press("s");
    // Only the release of the key held before the cursor moved goes out.
    EXPECT_EQ(sent(), Calls{"scan 0x1e up"});
    advance(0.1);
    // The refused press queued no key-up either, so nothing appears once its hold time passes.
    EXPECT_TRUE(sent().empty());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Fail-safe triggered by the pointer moving to a corner of the screen"),
              std::string::npos);
    EXPECT_TRUE(input->held().empty());
}

// Arrow presses block: the call returns only after 0.1 s of fake time has passed through the
// dispatcher's wait, with both records already sent.
TEST_F(KeyOutput, ArrowPressesWaitUntilTheirKeyIsReleased) {
    const double start = clock->now();
    kb->shortcut("up_arrow_press");
    EXPECT_EQ(sent(), (Calls{"scan e0 0x48 down", "scan e0 0x48 up"}));
    EXPECT_NEAR(clock->now() - start, 0.1, 1e-9);
    input->set_num_lock(true);
    // With Num Lock on, the arrow press is wrapped in the extra pair like the scan-code arrow
    // above.
    kb->shortcut("left_arrow_press");
    EXPECT_EQ(sent(),
              (Calls{"scan 0xe0 down", "scan e0 0x4b down", "scan e0 0x4b up", "scan 0xe0 up"}));
    // The general output's key-down and key-up are the scan-code ones.
    kb->key_down("space");
    kb->key_up("space");
    EXPECT_EQ(sent(), (Calls{"scan 0x39 down", "scan 0x39 up"}));
}

TEST_F(KeyOutput, ReleaseAllSendsTheQueueAndReleasesEverythingHeld) {
    // Leaves one of each kind down: w sent, s's key-up queued, Shift latched and d still in the
    // queue.
    scan->key_down("w");
    scan->key_press("s");
    sent();
    kb->press(special("shift"));
    scan->key_down("d");  // still queued: goes out at once, then up again
    EXPECT_FALSE(input->held().empty());
    // release_all reports true here; after it and release_latched, nothing is held and the queue
    // is empty.
    EXPECT_TRUE(dispatcher->release_all());
    kb->release_latched();
    EXPECT_TRUE(input->held().empty());
    EXPECT_EQ(dispatcher->pending(), 0u);
    // After close, queued inputs go out at once.
    dispatcher->close();
    input->clear_calls();
    scan->key_press("a");
    EXPECT_EQ(input->calls(), (Calls{"scan 0x1e down", "scan 0x1e up"}));
}

// Uses its own dispatcher with a no-op wait, since only table lookups are exercised and nothing
// needs to be sent.
TEST(KeyOutputTables, ScanCodesAndSpecialKeys) {
    auto input = std::make_shared<RecordingInput>();
    InputDispatcher dispatcher(input, std::make_shared<FakeClock>(), [](double) {});
    struct Case {
        const char* name;
        std::uint16_t code;
        bool extended;
    };
    // Codes above 0xFF are stored as they are and flagged unextended; only the four arrows carry
    // the extended flag.
    const Case cases[] = {
        {"esc", 0x01, false},        {"f1", 0x3B, false},          {"f10", 0x44, false},
        {"f11", 0x57, false},        {"printscreen", 0xB7, false}, {"pause", 0xC5, false},
        {"`", 0x29, false},          {"1", 0x02, false},           {"0", 0x0B, false},
        {"home", 0x4C7, false},      {"divide", 0x4B5, false},     {"win", 0x4DB, false},
        {"ctrlright", 0x49D, false}, {"q", 0x10, false},           {"l", 0x26, false},
        {"m", 0x32, false},          {" ", 0x39, false},           {"up", 0x48, true},
        {"left", 0x4B, true},        {"down", 0x50, true},         {"right", 0x4D, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(directx_actions::scan_code_for(c.name, dispatcher),
                  (platform::ScanCode{c.code, c.extended}))
            << c.name;
    }
    // Lookup is exact and lower-case: capitals, "Space", keys not in the table and an empty name
    // give an empty result.
    for (const char* missing : {"A", "Space", "f13", "numpad1", ""}) {
        EXPECT_FALSE(directx_actions::scan_code_for(missing, dispatcher)) << missing;
    }
    const auto& special = keyboard::special_key_table();
    // The special-key table has 26 entries, with "shift" third and "page_down" last.
    EXPECT_EQ(special.size(), 26u);
    EXPECT_EQ(special[2], (std::pair<std::string, keyboard::SpecialKey>{"shift", {0xA0, false}}));
    EXPECT_EQ(special.back(),
              (std::pair<std::string, keyboard::SpecialKey>{"page_down", {0x22, true}}));
}

// The registry's key outputs share one dispatcher; its sweep and close leave nothing held.
TEST(KeyOutputRegistry, FunctionsArityAndRelease) {
    auto input = std::make_shared<RecordingInput>();
    input->set_cursor({500, 500});
    auto clock = std::make_shared<FakeClock>();
    auto dispatcher =
        std::make_shared<InputDispatcher>(input, clock, [clock](double s) { clock->advance(s); });
    auto view = std::make_shared<testing::FakeView>();
    // Handlers get a no-op callback, a fake view, the recording backend and the shared dispatcher.
    GestureEventHandlers handlers([](const std::optional<std::string>&) {}, view, input,
                                  dispatcher);
    const char* names[] = {"up_arrow_press",
                           "down_arrow_press",
                           "right_arrow_press",
                           "left_arrow_press",
                           "cut",
                           "copy",
                           "paste",
                           "undo",
                           "print",
                           "switch",
                           "help",
                           "close",
                           "windows_key",
                           "windows_run",
                           "macros",
                           "right_arrow",
                           "left_arrow",
                           "escape",
                           "full_screen",
                           "space",
                           "page_up",
                           "page_down",
                           "volume_up",
                           "volume_down",
                           "save",
                           "hotkey_combination",
                           "key_combination"};
    // Each listed name resolves to a callable and has an arity: hotkey_combination takes zero or
    // more, key_combination exactly one, and the rest at most none.
    for (const char* n : names) {
        EXPECT_NO_THROW(handlers.get_handler_func("Keyboard", n)) << n;
        const auto arity = GestureEventHandlers::get_handler_func_arity("Keyboard", n);
        ASSERT_TRUE(arity) << n;
        const std::string name = n;
        if (name == "hotkey_combination") {
            EXPECT_EQ(arity->min_args, 0u);
            EXPECT_FALSE(arity->max_args);
        } else if (name == "key_combination") {
            EXPECT_EQ(arity->min_args, 1u);
            EXPECT_EQ(arity->max_args, 1u);
        } else {
            EXPECT_EQ(arity->max_args, 0u) << n;
        }
    }
    // Listed in this order, and nothing else.
    std::vector<std::string> listed;
    // Collects the function names of Keyboard rows in registry order; a row without a function
    // name becomes an empty string and would fail the comparison.
    for (const auto& row : GestureEventHandlers::functions()) {
        if (row.handler == "Keyboard") listed.push_back(row.function.value_or(""));
    }
    EXPECT_EQ(listed, std::vector<std::string>(std::begin(names), std::end(names)));
    // press and switch_window have no arity entry, and type_write has no handler, which raises
    // RuntimeError.
    EXPECT_FALSE(GestureEventHandlers::get_handler_func_arity("Keyboard", "press"));
    EXPECT_FALSE(GestureEventHandlers::get_handler_func_arity("Keyboard", "switch_window"));
    EXPECT_THROW(handlers.get_handler_func("Keyboard", "type_write"), RuntimeError);
    // Both transcriber controls take no arguments; is_running is not registered.
    for (const char* n : {"start_transcribe", "stop_transcribe"}) {
        const auto arity = GestureEventHandlers::get_handler_func_arity("Transcriber", n);
        ASSERT_TRUE(arity);
        EXPECT_EQ(arity->max_args, 0u);
        EXPECT_NO_THROW(handlers.get_handler_func("Transcriber", n));
    }
    EXPECT_FALSE(GestureEventHandlers::get_handler_func_arity("Transcriber", "is_running"));

    const auto combination = handlers.get_handler_func("Keyboard", "key_combination");
    // key_combination accepts either a list of strings or one string split into characters.
    combination(ValueList{Value(ValueList{"ctrl", "a"})});
    combination({"xy"});
    // A number, a list holding a non-string or no argument at all are type errors; a list of
    // strings with an unsupported key is a ValueError from the keyboard's own check.
    EXPECT_THROW(combination({5}), TypeError);
    EXPECT_THROW(combination(ValueList{Value(ValueList{"ctrl", 1})}), TypeError);
    EXPECT_THROW(combination({}), TypeError);
    EXPECT_THROW(combination(ValueList{Value(ValueList{"ctrl", "tab"})}), ValueError);
    const auto hotkey = handlers.get_handler_func("Keyboard", "hotkey_combination");
    // hotkey_combination needs every argument to be a string, and paste takes no arguments.
    EXPECT_THROW(hotkey({"ctrl", 2}), TypeError);
    EXPECT_THROW(handlers.get_handler_func("Keyboard", "paste")({1}), TypeError);
    input->clear_calls();
    handlers.get_handler_func("Keyboard", "switch")({});
    // switch sends its three downs and three ups through the shared backend.
    EXPECT_EQ(input->calls().size(), 6u);

    // Something of every kind held: a scan key, a queued press, a latched modifier.
    handlers.shared_keyboard()->key_down("w");
    // Pumping sends w's down so it is held, while a's down is left in the queue.
    dispatcher->pump();
    handlers.shared_keyboard()->key_down("a");
    handlers.shared_keyboard()->press(*handlers.shared_keyboard()->special_key("ctrl"));
    // shared_keyboard hands back the same object on each call, so the latch and the key-downs
    // share state.
    EXPECT_EQ(handlers.shared_keyboard(), handlers.shared_keyboard());
    EXPECT_FALSE(input->held().empty());
    // release_all sends the queue and lets go of the scan keys and the latched Ctrl together.
    EXPECT_TRUE(handlers.release_all());
    EXPECT_TRUE(input->held().empty());
    handlers.shared_keyboard()->key_down("w");
    handlers.shared_keyboard()->press(*handlers.shared_keyboard()->special_key("alt"));
    // close also releases held keys and latches and empties the queue; calling it again does
    // nothing.
    handlers.close();
    EXPECT_TRUE(input->held().empty());
    EXPECT_EQ(dispatcher->pending(), 0u);
    handlers.close();  // again: nothing happens
}

// Two threads send hotkeys and type at once, a third queues scan-code presses: every hotkey and
// every typed text reaches the system as one uninterrupted run of records.
TEST(KeyOutputThreaded, SequencesNeverInterleave) {
    auto input = std::make_shared<RecordingInput>();
    input->set_cursor({500, 500});
    // No clock or wait is given here, unlike the other tests.
    auto dispatcher = std::make_shared<InputDispatcher>(input);
    keyboard::Keyboard kb(dispatcher, [](double) {});
    directx_actions::Keyboard scan(dispatcher);

    const Calls paste = shortcut({"0x11 down", "0x56 down", "0x56 up", "0x11 up"});
    // Types once before the threads start to capture the exact records one text produces, used as
    // the reference block below.
    kb.type_write("Hi there");
    const Calls typed = input->calls();
    input->clear_calls();

    constexpr int kRounds = 60;
    std::thread hotkeys([&] {
        for (int i = 0; i < kRounds; ++i) kb.shortcut("paste");
    });
    std::thread typing([&] {
        for (int i = 0; i < kRounds / 4; ++i) kb.type_write("Hi there");
    });
    std::thread presses([&] {
        for (int i = 0; i < kRounds / 4; ++i) {
            scan.key_press("w");
            std::this_thread::yield();
        }
    });
    hotkeys.join();
    typing.join();
    presses.join();
    // Closing sends the scan-code key-ups still queued so they are counted.
    dispatcher->close();

    const Calls calls = input->calls();
    int pastes = 0, texts = 0, scans = 0;
    // Scan records may fall between blocks and are counted one by one; anything else must start a
    // complete paste or typed block, chosen by its first two records.
    for (std::size_t i = 0; i < calls.size();) {
        if (calls[i].starts_with("scan")) {
            ++scans;
            ++i;
            continue;
        }
        const Calls& block =
            calls[i] == paste[0] && i + 1 < calls.size() && calls[i + 1] == paste[1] ? paste
                                                                                     : typed;
        ASSERT_LE(i + block.size(), calls.size());
        // The whole block must match with no foreign record inside it, which shows hotkeys and
        // texts are sent as uninterrupted runs.
        ASSERT_EQ(Calls(calls.begin() + static_cast<long>(i),
                        calls.begin() + static_cast<long>(i + block.size())),
                  block)
            << "at record " << i;
        (&block == &paste ? pastes : texts)++;
        i += block.size();
    }
    EXPECT_EQ(pastes, kRounds);
    EXPECT_EQ(texts, kRounds / 4);
    // Each scan-code press adds a down and an up, so 15 presses give 30 records.
    EXPECT_EQ(scans, 2 * (kRounds / 4));
    EXPECT_TRUE(input->held().empty());
}

}  // namespace
}  // namespace vantor::key_output_test
