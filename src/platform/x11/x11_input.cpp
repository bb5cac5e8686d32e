/*
 * Turns remote input requests into X server events on a single Xlib connection. Pointer, buttons,
 * wheel and keys go through XTest, monitor geometry comes from XRandR and the _NET_WORKAREA
 * property, and touch and pen frames go to uinput devices made from the stream factory. Each
 * public method that touches the display, apart from the constructor and destructor, takes mutex_
 * first. The private helpers fake_key_code, type_keysym, bind_scratch, unbind_scratch, unicode_key
 * and screen_size take no lock and are only called with it held. Failures return false and leave
 * their reason in last_error_ through fail(), and a character the keyboard map lacks is typed by
 * briefly binding it to an unused key code.
 */
#include "platform/x11/x11_input.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/errors.hpp"
#include "platform/uinput/uinput_pen.hpp"
#include "platform/uinput/uinput_stream.hpp"
#include "platform/uinput/uinput_touch.hpp"
#include "platform/us_layout.hpp"

// The process environment, passed to posix_spawnp so xdg-open inherits DISPLAY and the rest of it.
extern char** environ;

namespace vantor::platform {

namespace {

// Wire coordinates are 16-bit: a larger value would wrap around to the other side.
int to_wire(int v) { return std::clamp(v, -32768, 32767); }

// Maps a virtual key to one X key symbol, or no value when none is known; callers turn that into a
// failure.
std::optional<KeySym> keysym_for(VirtualKey key) {
    // Letters map to the lowercase symbols, e.g. 0x43 gives XK_a + 2 = XK_c; the key code found
    // for it is the same for both cases, and Shift stays the caller's business.
    if (key >= 0x41 && key <= 0x5A) return XK_a + (key - 0x41);
    if (key >= vk::digit_0 && key <= vk::digit_0 + 9) return XK_0 + (key - vk::digit_0);
    if (key >= vk::numpad_0 && key <= vk::numpad_0 + 9) return XK_KP_0 + (key - vk::numpad_0);
    // Covers 24 function keys, F1 to F24.
    if (key >= vk::f1 && key <= vk::f1 + 23) return XK_F1 + (key - vk::f1);
    struct Entry {
        VirtualKey key;
        KeySym sym;
    };
    // Searched linearly on every call; the generic and left-hand modifier entries map to the same
    // symbol, so both press the left key.
    static constexpr Entry table[] = {
        {vk::back, XK_BackSpace},
        {vk::tab, XK_Tab},
        {0x0C, XK_Clear},
        {0x15, XK_Hangul},
        {0x17, XK_Hangul_Jeonja},
        {0x18, XK_Hangul_End},
        {0x19, XK_Hangul_Hanja},
        {0x1C, XK_Henkan},
        {0x1D, XK_Muhenkan},
        {0x1F, XK_Mode_switch},
        {0x29, XK_Select},
        {0x2B, XK_Execute},
        {0x2F, XK_Help},
        {0x5F, 0x1008FF2F},  // XF86Sleep
        {0x6C, XK_KP_Separator},
        {0xA6, 0x1008FF26},  // XF86Back
        {0xA7, 0x1008FF27},  // XF86Forward
        {0xA8, 0x1008FF29},  // XF86Refresh
        {0xA9, 0x1008FF28},  // XF86Stop
        {0xAA, 0x1008FF1B},  // XF86Search
        {0xAB, 0x1008FF30},  // XF86Favorites
        {0xAC, 0x1008FF18},  // XF86HomePage
        {0xB4, 0x1008FF19},  // XF86Mail
        {0xB5, 0x1008FF32},  // XF86AudioMedia
        {0xB6, 0x1008FF5D},  // XF86Explorer
        {0xB7, 0x1008FF1D},  // XF86Calculator
        {vk::enter, XK_Return},
        {vk::shift, XK_Shift_L},
        {vk::control, XK_Control_L},
        {vk::alt, XK_Alt_L},
        {vk::pause, XK_Pause},
        {vk::caps_lock, XK_Caps_Lock},
        {vk::escape, XK_Escape},
        {vk::space, XK_space},
        {vk::page_up, XK_Prior},
        {vk::page_down, XK_Next},
        {vk::end, XK_End},
        {vk::home, XK_Home},
        {vk::left, XK_Left},
        {vk::up, XK_Up},
        {vk::right, XK_Right},
        {vk::down, XK_Down},
        {vk::print_screen, XK_Print},
        {vk::insert, XK_Insert},
        {vk::del, XK_Delete},
        {vk::left_windows, XK_Super_L},
        {vk::right_windows, XK_Super_R},
        {vk::apps, XK_Menu},
        {vk::multiply, XK_KP_Multiply},
        {vk::add, XK_KP_Add},
        {vk::subtract, XK_KP_Subtract},
        {vk::decimal, XK_KP_Decimal},
        {vk::divide, XK_KP_Divide},
        {vk::num_lock, XK_Num_Lock},
        {vk::scroll_lock, XK_Scroll_Lock},
        {vk::left_shift, XK_Shift_L},
        {vk::right_shift, XK_Shift_R},
        {vk::left_control, XK_Control_L},
        {vk::right_control, XK_Control_R},
        {vk::left_alt, XK_Alt_L},
        {vk::right_alt, XK_Alt_R},
        {vk::volume_mute, 0x1008FF12},       // XF86AudioMute
        {vk::volume_down, 0x1008FF11},       // XF86AudioLowerVolume
        {vk::volume_up, 0x1008FF13},         // XF86AudioRaiseVolume
        {vk::media_next, 0x1008FF17},        // XF86AudioNext
        {vk::media_previous, 0x1008FF16},    // XF86AudioPrev
        {vk::media_stop, 0x1008FF15},        // XF86AudioStop
        {vk::media_play_pause, 0x1008FF14},  // XF86AudioPlay
        {vk::oem_1, XK_semicolon},
        {vk::oem_plus, XK_equal},
        {vk::oem_comma, XK_comma},
        {vk::oem_minus, XK_minus},
        {vk::oem_period, XK_period},
        {vk::oem_2, XK_slash},
        {vk::oem_3, XK_grave},
        {vk::oem_4, XK_bracketleft},
        {vk::oem_5, XK_backslash},
        {vk::oem_6, XK_bracketright},
        {vk::oem_7, XK_apostrophe},
    };
    for (const auto& e : table) {
        if (e.key == key) return e.sym;
    }
    return std::nullopt;
}

// Scan-code set 1 to the Linux input event code; the X key code is that plus 8. The plain
// codes up to F12 coincide with the event codes.
std::optional<unsigned> event_code_for(ScanCode sc) {
    // Plain codes: 0x01 to 0x58 are returned unchanged, and two single-byte codes have fixed event
    // codes.
    if (!sc.extended) {
        if (sc.code >= 0x01 && sc.code <= 0x58) return sc.code;
        if (sc.code == 0xB7) return 99;   // KEY_SYSRQ: print screen as a game input reads it
        if (sc.code == 0xC5) return 119;  // KEY_PAUSE
        // 0x400 plus a game-input key code: the E0 key of that code without its high bit.
        if (sc.code >= 0x480 && sc.code <= 0x4FF) {
            // For example 0x49C becomes the extended code 0x1C, which the table below maps to 96.
            sc = ScanCode{static_cast<std::uint16_t>(sc.code - 0x480), true};
        } else {
            return std::nullopt;
        }
    }
    struct Entry {
        std::uint16_t scan;
        unsigned code;
    };
    // Only extended (E0) keys are listed; an extended code missing here gives no value.
    static constexpr Entry table[] = {
        {0x1C, 96},  {0x1D, 97},  {0x35, 98},  {0x38, 100}, {0x47, 102}, {0x48, 103},
        {0x49, 104}, {0x4B, 105}, {0x4D, 106}, {0x4F, 107}, {0x50, 108}, {0x51, 109},
        {0x52, 110}, {0x53, 111}, {0x5B, 125}, {0x5C, 126}, {0x5D, 127},
    };
    for (const auto& e : table) {
        if (e.scan == sc.code) return e.code;
    }
    return std::nullopt;
}

// Code points of well-formed UTF-8; no value for malformed input.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view s) {
    // Works byte by byte: the lead byte fixes the sequence length and its payload bits, and each
    // continuation byte adds six bits.
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the string is malformed.
        if (i + len > s.size()) return std::nullopt;
        for (int k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            // Every byte after the lead must have the form 10xxxxxx.
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and UTF-16 surrogates; e.g. C3 A9 gives
        // (0x03 << 6) | 0x29 = 0xE9, while C0 80 gives 0, below the two-byte minimum 0x80, and
        // fails.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

}  // namespace

// An empty factory is replaced by one that opens a UinputStream for each device.
X11Input::X11Input(const std::string& display_name, StreamFactory streams)
    : streams_(streams ? std::move(streams)
                       : StreamFactory([] { return std::make_unique<UinputStream>(); })) {
    display_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr) {
        throw RuntimeError(std::vector<std::string>{"Cannot open the X display ", display_name});
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // The display is closed before throwing because a constructor that throws never runs its
    // destructor.
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(display_);
        throw RuntimeError(
            std::vector<std::string>{"The X display ", display_name, " lacks the XTEST extension"});
    }
}

X11Input::~X11Input() {
    // The uinput devices go first, then the X connection; launchers still running afterwards are
    // not waited for.
    touch_.reset();
    pen_.reset();
    XCloseDisplay(display_);
    reap_launchers();
}

// Launchers that have finished are reaped; browsers they started keep running.
void X11Input::reap_launchers() {
    // waitpid returns 0 while a child runs, and its pid or -1 once it is reaped or unknown; only
    // the 0 case stays in the list.
    std::erase_if(launchers_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Returns false so callers can write `ok || fail(...)` and keep the reason only on failure.
bool X11Input::fail(std::string why) {
    last_error_ = std::move(why);
    return false;
}

bool X11Input::place_cursor(PixelPoint p) {
    std::lock_guard lock(mutex_);
    // With no source window and the root as destination, the coordinates are absolute on the root
    // window.
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, to_wire(p.x),
                 to_wire(p.y));
    XFlush(display_);
    return true;
}

std::optional<PixelPoint> X11Input::cursor_position() {
    std::lock_guard lock(mutex_);
    Window root_return = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned mask = 0;
    // XQueryPointer returns false when the pointer is on a screen other than this root's.
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root_return, &child, &root_x,
                       &root_y, &win_x, &win_y, &mask)) {
        fail("the pointer is on another screen");
        return std::nullopt;
    }
    return PixelPoint{root_x, root_y};
}

bool X11Input::send_mouse_move(PixelPoint p) {
    std::lock_guard lock(mutex_);
    // Screen -1 tells XTest to use the screen the pointer is on.
    const bool ok = XTestFakeMotionEvent(display_, -1, to_wire(p.x), to_wire(p.y), CurrentTime);
    XFlush(display_);
    return ok || fail("XTEST refused the pointer motion");
}

bool X11Input::mouse_button(MouseButton button, bool down) {
    // Indexed by the enum value of `button`: its first three values become X buttons 1, 3 and 2.
    static constexpr unsigned numbers[] = {1, 3, 2};
    std::lock_guard lock(mutex_);
    const bool ok =
        XTestFakeButtonEvent(display_, numbers[static_cast<int>(button)], down, CurrentTime);
    XFlush(display_);
    return ok || fail("XTEST refused the button event");
}

bool X11Input::wheel(int delta) {
    std::lock_guard lock(mutex_);
    // Each direction keeps its own leftover, so a turn back does not spend the other direction's
    // part-notch; a delta of 0 uses the backward leftover and sends nothing.
    int& remainder = delta > 0 ? forward_remainder_ : backward_remainder_;
    const long total =
        static_cast<long>(remainder) + (delta > 0 ? delta : -static_cast<long>(delta));
    // A runaway amount must not hold the frame loop for millions of button events.
    constexpr long kMostNotches = 1000;
    // 120 units make one notch: a delta of 300 from a leftover of 0 gives 2 notches and keeps 60,
    // and a following 60 gives 1 notch and keeps 0.
    const long notches = std::min(total / 120, kMostNotches);
    remainder = static_cast<int>(total % 120);
    // X reports wheel turns as clicks of buttons 4 (forward) and 5 (backward).
    const unsigned button = delta > 0 ? 4 : 5;
    bool ok = true;
    // Each notch is a press and a release; ok is written after the call so one refusal does not
    // skip the remaining events.
    for (long i = 0; i < notches; ++i) {
        ok = XTestFakeButtonEvent(display_, button, True, CurrentTime) && ok;
        ok = XTestFakeButtonEvent(display_, button, False, CurrentTime) && ok;
    }
    XFlush(display_);
    return ok || fail("XTEST refused the wheel event");
}

bool X11Input::fake_key_code(unsigned keycode, bool down) {
    int min_code = 0, max_code = 0;
    // The server's usable key code range, re-read on every key.
    XDisplayKeycodes(display_, &min_code, &max_code);
    // An out-of-range key code is a protocol error, which Xlib's default handler turns into
    // the end of the process: refuse it here instead.
    if (keycode < static_cast<unsigned>(min_code) || keycode > static_cast<unsigned>(max_code)) {
        return fail("no such key on this X server");
    }
    const bool ok = XTestFakeKeyEvent(display_, keycode, down, CurrentTime);
    XFlush(display_);
    return ok || fail("XTEST refused the key event");
}

bool X11Input::key(VirtualKey key, bool down) {
    std::lock_guard lock(mutex_);
    const auto sym = keysym_for(key);
    if (!sym) return fail("no X key symbol for this virtual key");
    // XKeysymToKeycode returns 0 when no key in the current map carries the symbol.
    const KeyCode code = XKeysymToKeycode(display_, *sym);
    if (code == 0) return fail("the X keyboard map has no key for this virtual key");
    return fake_key_code(code, down);
}

bool X11Input::scan_key(ScanCode sc, bool down) {
    std::lock_guard lock(mutex_);
    // The E0 prefix on its own is part of the next key's code, which X11 already knows.
    if (sc == ScanCode{0xE0, false}) return true;
    const auto code = event_code_for(sc);
    if (!code) return fail("no X key for this scan code");
    // X key codes are the Linux event codes plus 8.
    return fake_key_code(*code + 8, down);
}

bool X11Input::type_keysym(unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    // The symbol is on the key's unshifted level of group 0, so a plain press types it.
    if (code != 0 && XkbKeycodeToKeysym(display_, code, 0, 0) == keysym) {
        const bool down = fake_key_code(code, true);
        return fake_key_code(code, false) && down;
    }
    // The symbol is on the shifted level: Shift is held around the key.
    if (code != 0 && XkbKeycodeToKeysym(display_, code, 0, 1) == keysym) {
        const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        if (shift == 0) return fail("the X keyboard map has no Shift key");
        // The release calls run even after a refused press, so Shift is never left down.
        bool ok = fake_key_code(shift, true);
        ok = fake_key_code(code, true) && ok;
        ok = fake_key_code(code, false) && ok;
        return fake_key_code(shift, false) && ok;
    }
    // A character the keyboard map lacks: bind it for a moment to a key code that has no
    // symbols, type it, and unbind it again.
    const int scratch = bind_scratch(keysym);
    if (scratch == 0) return false;
    bool ok = fake_key_code(static_cast<unsigned>(scratch), true);
    ok = fake_key_code(static_cast<unsigned>(scratch), false) && ok;
    // Unbound whether or not the press went through, so the key code is free for the next
    // character.
    unbind_scratch(scratch);
    return ok;
}

int X11Input::bind_scratch(unsigned long keysym) {
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(display_, &min_code, &max_code);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_code),
                                      max_code - min_code + 1, &per_code);
    if (map == nullptr) {
        fail("cannot read the X keyboard map");
        return 0;
    }
    int scratch = 0;
    // Scans from the highest key code down and stops at the first with no symbols at all.
    for (int kc = max_code; kc >= min_code && scratch == 0; --kc) {
        const KeySym* syms = map + static_cast<std::ptrdiff_t>(kc - min_code) * per_code;
        if (std::all_of(syms, syms + per_code, [](KeySym s) { return s == NoSymbol; })) {
            scratch = kc;
        }
    }
    XFree(map);
    if (scratch == 0) {
        fail("no free X key code to type this character with");
        return 0;
    }
    // The same symbol on both levels makes the key type it whether Shift is held or not.
    KeySym bound[2] = {keysym, keysym};
    XChangeKeyboardMapping(display_, scratch, 2, bound, 1);
    // Waits until the server has applied the new mapping before any key event for it is sent.
    XSync(display_, False);
    return scratch;
}

void X11Input::unbind_scratch(int keycode) {
    // Lets the key events already sent be processed while the binding still holds.
    XSync(display_, False);
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display_, keycode, 2, none, 1);
    XSync(display_, False);
}

bool X11Input::unicode_key(char16_t unit, bool down) {
    // Held keys are matched by UTF-16 unit alone, so a unit has at most one entry.
    const auto held = std::find_if(unicode_down_.begin(), unicode_down_.end(),
                                   [&](const HeldUnicode& h) { return h.unit == unit; });
    if (!down) {
        // An up without a down has nothing to release.
        if (held == unicode_down_.end()) return true;
        // Copied before erasing, since erase invalidates the iterator.
        const HeldUnicode h = *held;
        unicode_down_.erase(held);
        const bool ok = fake_key_code(static_cast<unsigned>(h.keycode), false);
        // A scratch key code is only unbound at its own key-up, so the character stays typeable
        // while held.
        if (h.scratch) unbind_scratch(h.keycode);
        return ok;
    }
    // A surrogate half is not a character and cannot be bound to a key.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return fail("a character outside the basic plane cannot be pressed as one key here");
    }
    // C0 and C1 control ranges.
    if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) {
        return fail("control characters cannot be typed");
    }
    // A second down of a character still down repeats its key.
    if (held != unicode_down_.end()) {
        // No new entry is recorded, so one key-up releases it.
        return fake_key_code(static_cast<unsigned>(held->keycode), true);
    }
    // Latin-1 units are their own key symbols; others use the Unicode symbol range, e.g. U+20AC
    // gives 0x010020AC.
    const unsigned long sym = unit < 0x100 ? unit : (0x01000000UL | unit);
    const KeyCode code = XKeysymToKeycode(display_, sym);
    // Only a symbol on the unshifted level is pressed directly; any other case gets a scratch key,
    // so modifiers held by the client do not change the character.
    if (code != 0 && XkbKeycodeToKeysym(display_, code, 0, 0) == sym) {
        if (!fake_key_code(code, true)) return false;
        // Stores the key code so the later key-up releases the same key.
        unicode_down_.push_back({unit, code, false});
        return true;
    }
    // The character is typed whatever the modifiers, as a unicode record is elsewhere: a key
    // code bound to it on both levels, kept until its key-up.
    const int scratch = bind_scratch(sym);
    if (scratch == 0) return false;
    // A refused press leaves nothing held, so the binding is removed at once.
    if (!fake_key_code(static_cast<unsigned>(scratch), true)) {
        unbind_scratch(scratch);
        return false;
    }
    unicode_down_.push_back({unit, scratch, true});
    return true;
}

bool X11Input::send_key(const KeyRecord& r) {
    std::lock_guard lock(mutex_);
    // Unicode records go to the held-character path; all other forms press the key symbol of the
    // virtual key.
    if (r.form == KeyRecord::Form::unicode) return unicode_key(r.unit, r.down);
    const auto sym = keysym_for(r.key);
    if (!sym) {
        return fail("no X key symbol for the virtual key " + key_code_text(r.key));
    }
    const KeyCode code = XKeysymToKeycode(display_, *sym);
    if (code == 0) return fail("the X keyboard map has no key for this virtual key");
    return fake_key_code(code, r.down);
}

bool X11Input::click(MouseButton button) {
    std::lock_guard lock(mutex_);
    unsigned number = 0;
    // Middle and other buttons are refused here.
    if (button == MouseButton::left) {
        number = 1;
    } else if (button == MouseButton::right) {
        number = 3;
    } else {
        return fail("only left and right clicks are sent as one record");
    }
    bool ok = XTestFakeButtonEvent(display_, number, True, CurrentTime);
    ok = XTestFakeButtonEvent(display_, number, False, CurrentTime) && ok;
    XFlush(display_);
    return ok || fail("XTEST refused the click");
}

bool X11Input::num_lock_on() {
    std::lock_guard lock(mutex_);
    const Atom name = XInternAtom(display_, "Num Lock", False);
    Bool on = False;
    // An indicator that cannot be read counts as off.
    if (!XkbGetNamedIndicator(display_, name, nullptr, &on, nullptr, nullptr)) return false;
    return on == True;
}

// Both lookups come from the fixed US tables and never touch the display.
std::optional<LayoutKey> X11Input::layout_key(char32_t c) { return us_layout_key(c); }

std::uint16_t X11Input::scan_code_of(VirtualKey key) { return us_scan_code(key); }

bool X11Input::type_text(std::string_view utf8) {
    // Decoding needs no X access, so it runs before the lock is taken.
    const auto points = decode_utf8(utf8);
    std::lock_guard lock(mutex_);
    if (!points) return fail("the text is not valid UTF-8");
    bool ok = true;
    for (const char32_t cp : *points) {
        unsigned long sym = 0;
        if (cp == U'\n') {
            sym = XK_Return;
        } else if (cp == U'\t') {
            sym = XK_Tab;
        } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            // The character is skipped; the rest of the text is still typed, but the result is
            // false.
            ok = fail("control characters cannot be typed");
            continue;
        } else if (cp < 0x100) {
            // Latin-1 key symbols are the code points.
            sym = cp;  // Latin-1 key symbols are the code points
        } else {
            sym = 0x01000000UL | cp;
        }
        ok = type_keysym(sym) && ok;
    }
    return ok;
}

std::vector<WorkArea> X11Input::monitor_work_areas() {
    std::lock_guard lock(mutex_);
    const Window root = DefaultRootWindow(display_);
    std::vector<WorkArea> areas;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // XRRGetMonitors needs RandR 1.5 or later on the server.
    if (XRRQueryExtension(display_, &event_base, &error_base) &&
        XRRQueryVersion(display_, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        // Only monitors that are switched on are listed.
        XRRMonitorInfo* monitors = XRRGetMonitors(display_, root, True, &count);
        for (int i = 0; i < count; ++i) {
            const auto& m = monitors[i];
            // The right and bottom edges are the left and top plus the size.
            areas.push_back({m.x, m.y, m.x + m.width, m.y + m.height});
        }
        if (monitors != nullptr) XRRFreeMonitors(monitors);
    }
    // Without RandR monitors, the whole default screen is the single area.
    if (areas.empty()) {
        const int screen = DefaultScreen(display_);
        areas.push_back({0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)});
    }
    // The desktop's work area (less panels and docks), when a window manager publishes one.
    const Atom workarea = XInternAtom(display_, "_NET_WORKAREA", True);
    // The atom is only looked up, so it is None when nothing has defined it yet.
    if (workarea != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads four 32-bit items: the work area of the first desktop, as x, y, width, height.
        if (XGetWindowProperty(display_, root, workarea, 0, 4, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr && format == 32 && items >= 4) {
            // Xlib returns format-32 property data as an array of long.
            const auto* v = reinterpret_cast<const long*>(data);
            const WorkArea desk{static_cast<int>(v[0]), static_cast<int>(v[1]),
                                static_cast<int>(v[0] + v[2]), static_cast<int>(v[1] + v[3])};
            // Each monitor is cut to its overlap with the work area, e.g. 0,0,1920,1080 and
            // 0,0,1920,1050 give 0,0,1920,1050; a monitor that does not overlap keeps its full
            // size.
            for (auto& a : areas) {
                const WorkArea cut{std::max(a.left, desk.left), std::max(a.top, desk.top),
                                   std::min(a.right, desk.right), std::min(a.bottom, desk.bottom)};
                if (cut.left < cut.right && cut.top < cut.bottom) a = cut;
            }
        }
        if (data != nullptr) XFree(data);
    }
    return areas;
}

std::optional<ScreenSize> X11Input::primary_screen_size() {
    std::lock_guard lock(mutex_);
    const Window root = DefaultRootWindow(display_);
    int event_base = 0, error_base = 0;
    // If several monitors are flagged primary, the last one listed wins; with none, the default
    // screen size is used.
    if (XRRQueryExtension(display_, &event_base, &error_base)) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display_, root, True, &count);
        std::optional<ScreenSize> size;
        for (int i = 0; i < count; ++i) {
            if (monitors[i].primary) size = ScreenSize{monitors[i].width, monitors[i].height};
        }
        if (monitors != nullptr) XRRFreeMonitors(monitors);
        if (size) return size;
    }
    const int screen = DefaultScreen(display_);
    return ScreenSize{DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

ScreenSize X11Input::screen_size() {
    // Takes no lock: init_touch and init_pen call it with mutex_ held.
    const int screen = DefaultScreen(display_);
    return ScreenSize{DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

bool X11Input::init_touch(int max_contacts, std::uint32_t max_pressure) {
    std::lock_guard lock(mutex_);
    // A second set-up keeps the existing device and its limits.
    if (touch_) return true;
    const auto size = screen_size();
    try {
        // The device's axes span the X screen at the time of set-up.
        touch_ = std::make_unique<UinputTouch>(
            streams_(), TouchDeviceLimits{max_contacts, size.width, size.height, max_pressure});
    } catch (const Error& e) {
        return fail(e.what());
    }
    return true;
}

bool X11Input::inject_touch(std::span<const TouchContact> contacts) {
    std::lock_guard lock(mutex_);
    if (!touch_) return fail("touch input has not been set up");
    // A failed send copies the device's own reason into last_error_.
    return touch_->send(contacts) || fail(touch_->last_error());
}

void X11Input::close_touch() {
    std::lock_guard lock(mutex_);
    touch_.reset();
}

bool X11Input::init_pen() {
    std::lock_guard lock(mutex_);
    if (pen_) return true;
    const auto size = screen_size();
    try {
        pen_ = std::make_unique<UinputPen>(streams_(), size.width, size.height);
    } catch (const Error& e) {
        return fail(e.what());
    }
    return true;
}

bool X11Input::inject_pen(const PenFrame& frame) {
    std::lock_guard lock(mutex_);
    if (!pen_) return fail("the pen has not been set up");
    return pen_->send(frame) || fail(pen_->last_error());
}

void X11Input::close_pen() {
    std::lock_guard lock(mutex_);
    pen_.reset();
}

bool X11Input::open_url(std::string_view url) {
    std::lock_guard lock(mutex_);
    // Anything other than an http or https address is refused before a process starts.
    if (!is_web_url(url)) return fail("only http and https addresses are opened");
    // Finished launchers are reaped first, so the list only grows by ones still running.
    reap_launchers();
    // No shell between us and the launcher: the address is one argument and nothing else.
    std::string program = "xdg-open";
    std::string address(url);
    // argv needs mutable char pointers, hence the two string copies.
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp looks xdg-open up on PATH and returns an error number instead of setting errno.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        return fail("cannot start xdg-open");
    }
    // Kept so a later reap can collect the launcher once it exits.
    launchers_.push_back(pid);
    return true;
}

std::string X11Input::last_error() {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, since another thread may be writing a new reason.
    return last_error_;
}

}  // namespace vantor::platform
