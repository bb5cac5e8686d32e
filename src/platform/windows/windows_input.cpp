#include "platform/windows/windows_input.hpp"

// Synthetic pointer devices need the Windows 10 October 2018 declarations.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include <vector>

namespace vantor::platform {

namespace {

constexpr UINT32 kDownFlags = POINTER_FLAG_DOWN | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;
constexpr UINT32 kUpdateFlags = POINTER_FLAG_UPDATE | POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT;

UINT32 pointer_flags(ContactPhase phase) {
    switch (phase) {
        case ContactPhase::down:
            return kDownFlags;
        case ContactPhase::update:
            return kUpdateFlags;
        case ContactPhase::up:
            return POINTER_FLAG_UP;
    }
    return POINTER_FLAG_NONE;
}

// Keys that Windows reports with the E0 prefix; their virtual-key input needs the flag too.
bool is_extended(VirtualKey key) {
    switch (key) {
        case vk::page_up:
        case vk::page_down:
        case vk::end:
        case vk::home:
        case vk::left:
        case vk::up:
        case vk::right:
        case vk::down:
        case vk::insert:
        case vk::del:
        case vk::left_windows:
        case vk::right_windows:
        case vk::apps:
        case vk::divide:
        case vk::num_lock:
        case vk::right_control:
        case vk::right_alt:
        case vk::print_screen:
            return true;
        default:
            return false;
    }
}

std::wstring widen(std::string_view utf8, bool& ok) {
    ok = true;
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) {
        ok = false;
        return {};
    }
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        out.data(), n);
    return out;
}

std::string narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

INPUT mouse_input(DWORD flags, DWORD data = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.mouseData = data;
    return in;
}

INPUT key_input(WORD vk, WORD scan, DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = flags;
    return in;
}

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto& areas = *reinterpret_cast<std::vector<WorkArea>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        areas.push_back({static_cast<int>(info.rcWork.left), static_cast<int>(info.rcWork.top),
                         static_cast<int>(info.rcWork.right),
                         static_cast<int>(info.rcWork.bottom)});
    }
    return TRUE;
}

}  // namespace

namespace {

// The synthetic pen functions are missing from older systems (and from the cross toolchain's
// import library), so they are looked up in user32 when the pen is set up.
struct PenFunctions {
    decltype(&CreateSyntheticPointerDevice) create = nullptr;
    decltype(&InjectSyntheticPointerInput) inject = nullptr;
    decltype(&DestroySyntheticPointerDevice) destroy = nullptr;
};

template <typename F>
bool look_up(HMODULE module, const char* name, F& out) {
    const FARPROC proc = module != nullptr ? GetProcAddress(module, name) : nullptr;
    if (proc == nullptr) return false;
    // Through the generic function type, which converts to any other.
    out = reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
    return true;
}

}  // namespace

struct WindowsInput::State {
    SRWLOCK lock = SRWLOCK_INIT;
    PenFunctions pen;
    HSYNTHETICPOINTERDEVICE pen_device = nullptr;  // the synthetic pen, once made
    bool touch_ready = false;
    std::string last_error;

    // Keeps the system's text for the calling thread's last error; returns false.
    bool fail();
    bool fail(std::string why) {
        last_error = std::move(why);
        return false;
    }
};

namespace {
// The backend's lock for one call; the win32 thread model of the cross toolchain has no
// std::mutex.
class Locked {
  public:
    explicit Locked(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~Locked() { ReleaseSRWLockExclusive(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    SRWLOCK& lock_;
};
}  // namespace

WindowsInput::WindowsInput() : state_(std::make_unique<State>()) { SetProcessDPIAware(); }

WindowsInput::~WindowsInput() {
    if (state_->pen_device != nullptr) state_->pen.destroy(state_->pen_device);
}

bool WindowsInput::State::fail() {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n > 0 && text != nullptr) {
        last_error = narrow(text);
        while (!last_error.empty() && (last_error.back() == '\n' || last_error.back() == '\r')) {
            last_error.pop_back();
        }
    } else {
        last_error = "Windows error " + std::to_string(code);
    }
    if (text != nullptr) LocalFree(text);
    return false;
}

bool WindowsInput::place_cursor(PixelPoint p) {
    Locked locked(state_->lock);
    State& st = *state_;
    return SetCursorPos(p.x, p.y) || st.fail();
}

std::optional<PixelPoint> WindowsInput::cursor_position() {
    Locked locked(state_->lock);
    State& st = *state_;
    POINT pt{};
    if (!GetCursorPos(&pt)) {
        st.fail();
        return std::nullopt;
    }
    return PixelPoint{static_cast<int>(pt.x), static_cast<int>(pt.y)};
}

bool WindowsInput::send_mouse_move(PixelPoint p) {
    Locked locked(state_->lock);
    State& st = *state_;
    const long long left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const long long top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const long long width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const long long height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) return st.fail("the desktop size is unknown");
    // Normalised absolute coordinates over the whole virtual desktop, so that a position on a
    // monitor other than the primary one lands there.
    INPUT in = mouse_input(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK);
    in.mi.dx = static_cast<LONG>((p.x - left) * 65536LL / width + 1);
    in.mi.dy = static_cast<LONG>((p.y - top) * 65536LL / height + 1);
    return SendInput(1, &in, sizeof(INPUT)) == 1 || st.fail();
}

bool WindowsInput::mouse_button(MouseButton button, bool down) {
    static constexpr DWORD flags[][2] = {
        {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN},
        {MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_RIGHTDOWN},
        {MOUSEEVENTF_MIDDLEUP, MOUSEEVENTF_MIDDLEDOWN},
    };
    Locked locked(state_->lock);
    State& st = *state_;
    INPUT in = mouse_input(flags[static_cast<int>(button)][down ? 1 : 0]);
    return SendInput(1, &in, sizeof(INPUT)) == 1 || st.fail();
}

bool WindowsInput::wheel(int delta) {
    Locked locked(state_->lock);
    State& st = *state_;
    INPUT in = mouse_input(MOUSEEVENTF_WHEEL, static_cast<DWORD>(delta));
    return SendInput(1, &in, sizeof(INPUT)) == 1 || st.fail();
}

bool WindowsInput::key(VirtualKey key, bool down) {
    Locked locked(state_->lock);
    State& st = *state_;
    DWORD flags = down ? 0 : KEYEVENTF_KEYUP;
    if (is_extended(key)) flags |= KEYEVENTF_EXTENDEDKEY;
    const auto scan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    INPUT in = key_input(key, scan, flags);
    return SendInput(1, &in, sizeof(INPUT)) == 1 || st.fail();
}

bool WindowsInput::scan_key(ScanCode code, bool down) {
    Locked locked(state_->lock);
    State& st = *state_;
    DWORD flags = KEYEVENTF_SCANCODE;
    if (code.extended) flags |= KEYEVENTF_EXTENDEDKEY;
    if (!down) flags |= KEYEVENTF_KEYUP;
    INPUT in = key_input(0, code.code, flags);
    return SendInput(1, &in, sizeof(INPUT)) == 1 || st.fail();
}

bool WindowsInput::type_text(std::string_view utf8) {
    Locked locked(state_->lock);
    State& st = *state_;
    bool ok = true;
    const std::wstring text = widen(utf8, ok);
    if (!ok) return st.fail("the text is not valid UTF-8");
    std::vector<INPUT> inputs;
    for (const wchar_t unit : text) {
        if (unit == L'\r') continue;
        if (unit == L'\n') {
            inputs.push_back(key_input(VK_RETURN, 0, 0));
            inputs.push_back(key_input(VK_RETURN, 0, KEYEVENTF_KEYUP));
            continue;
        }
        inputs.push_back(key_input(0, static_cast<WORD>(unit), KEYEVENTF_UNICODE));
        inputs.push_back(
            key_input(0, static_cast<WORD>(unit), KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    if (inputs.empty()) return true;
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    return sent == inputs.size() || st.fail();
}

bool WindowsInput::send_key(const KeyRecord& r) {
    Locked locked(state_->lock);
    State& st = *state_;
    const DWORD up = r.down ? 0 : KEYEVENTF_KEYUP;
    switch (r.form) {
        case KeyRecord::Form::shortcut:
            // The old call reports nothing back.
            keybd_event(static_cast<BYTE>(r.key), 0, up, 0);
            return true;
        case KeyRecord::Form::controller: {
            const auto scan = static_cast<WORD>(MapVirtualKeyW(r.key, MAPVK_VK_TO_VSC));
            INPUT in = key_input(r.key, scan, up | (r.extended ? KEYEVENTF_EXTENDEDKEY : 0));
            return SendInput(1, &in, sizeof(INPUT)) == 1 || st.fail();
        }
        case KeyRecord::Form::unicode: {
            INPUT in = key_input(0, static_cast<WORD>(r.unit), KEYEVENTF_UNICODE | up);
            return SendInput(1, &in, sizeof(INPUT)) == 1 || st.fail();
        }
    }
    return st.fail("unknown key record form");
}

bool WindowsInput::click(MouseButton button) {
    Locked locked(state_->lock);
    State& st = *state_;
    DWORD flags = 0;
    if (button == MouseButton::left) {
        flags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP;
    } else if (button == MouseButton::right) {
        flags = MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP;
    } else {
        return st.fail("only left and right clicks are sent as one record");
    }
    INPUT in = mouse_input(flags);
    return SendInput(1, &in, sizeof(INPUT)) == 1 || st.fail();
}

bool WindowsInput::num_lock_on() {
    Locked locked(state_->lock);
    return (GetKeyState(VK_NUMLOCK) & 0x0001) != 0;
}

std::optional<LayoutKey> WindowsInput::layout_key(char32_t c) {
    if (c > 0xFFFF) return std::nullopt;
    Locked locked(state_->lock);
    const SHORT result = VkKeyScanW(static_cast<WCHAR>(c));
    const auto bits = static_cast<unsigned short>(result);
    const unsigned key = bits & 0xFFu;
    const unsigned shift_state = (bits >> 8) & 0xFFu;
    if (key == 0xFF || shift_state == 0xFF) return std::nullopt;
    return LayoutKey{static_cast<VirtualKey>(key), static_cast<std::uint8_t>(shift_state)};
}

std::uint16_t WindowsInput::scan_code_of(VirtualKey key) {
    Locked locked(state_->lock);
    return static_cast<std::uint16_t>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
}

std::vector<WorkArea> WindowsInput::monitor_work_areas() {
    Locked locked(state_->lock);
    State& st = *state_;
    std::vector<WorkArea> areas;
    if (!EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&areas))) {
        st.fail();
    }
    return areas;
}

std::optional<ScreenSize> WindowsInput::primary_screen_size() {
    Locked locked(state_->lock);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0) return std::nullopt;
    return ScreenSize{width, height};
}

bool WindowsInput::init_touch(int max_contacts, std::uint32_t) {
    Locked locked(state_->lock);
    State& st = *state_;
    // Windows takes each contact's pressure as sent; only the contact count is set up.
    if (st.touch_ready) return true;
    if (max_contacts < 1) return st.fail("touch injection needs at least one contact");
    if (!InitializeTouchInjection(static_cast<UINT32>(max_contacts), TOUCH_FEEDBACK_DEFAULT)) {
        return st.fail();
    }
    st.touch_ready = true;
    return true;
}

// Touch injection has no teardown; it ends with the process.
void WindowsInput::close_touch() {}

bool WindowsInput::inject_touch(std::span<const TouchContact> contacts) {
    Locked locked(state_->lock);
    State& st = *state_;
    if (contacts.empty()) return true;
    std::vector<POINTER_TOUCH_INFO> records(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const auto& c = contacts[i];
        auto& r = records[i];
        r = POINTER_TOUCH_INFO{};
        r.pointerInfo.pointerType = PT_TOUCH;
        r.pointerInfo.pointerId = c.id;
        r.pointerInfo.pointerFlags = pointer_flags(c.phase);
        r.pointerInfo.ptPixelLocation = {c.location.x, c.location.y};
        r.touchFlags = TOUCH_FLAG_NONE;
        r.touchMask = TOUCH_MASK_CONTACTAREA | TOUCH_MASK_ORIENTATION | TOUCH_MASK_PRESSURE;
        r.rcContact = {c.location.x - c.radius, c.location.y - c.radius, c.location.x + c.radius,
                       c.location.y + c.radius};
        r.orientation = c.orientation;
        r.pressure = c.pressure;
    }
    return InjectTouchInput(static_cast<UINT32>(records.size()), records.data()) || st.fail();
}

bool WindowsInput::init_pen() {
    Locked locked(state_->lock);
    State& st = *state_;
    if (st.pen_device != nullptr) return true;
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    PenFunctions f;
    if (!look_up(user32, "CreateSyntheticPointerDevice", f.create) ||
        !look_up(user32, "InjectSyntheticPointerInput", f.inject) ||
        !look_up(user32, "DestroySyntheticPointerDevice", f.destroy)) {
        return st.fail(
            "this version of Windows has no synthetic pen input (user32.dll lacks "
            "CreateSyntheticPointerDevice; Windows 10 version 1809 or later is needed)");
    }
    HSYNTHETICPOINTERDEVICE device = f.create(PT_PEN, 1, POINTER_FEEDBACK_DEFAULT);
    if (device == nullptr) return st.fail();
    st.pen = f;
    st.pen_device = device;
    return true;
}

void WindowsInput::close_pen() {
    Locked locked(state_->lock);
    State& st = *state_;
    if (st.pen_device == nullptr) return;
    st.pen.destroy(st.pen_device);
    st.pen_device = nullptr;
}

bool WindowsInput::inject_pen(const PenFrame& frame) {
    Locked locked(state_->lock);
    State& st = *state_;
    if (st.pen_device == nullptr) return st.fail("the synthetic pen has not been made");
    POINTER_TYPE_INFO info{};
    info.type = PT_PEN;
    auto& pen = info.penInfo;
    pen.pointerInfo.pointerType = PT_PEN;
    pen.pointerInfo.pointerId = 0;
    pen.pointerInfo.pointerFlags = pointer_flags(frame.phase);
    pen.pointerInfo.ptPixelLocation = {frame.location.x, frame.location.y};
    pen.penFlags = frame.eraser ? PEN_FLAG_ERASER : PEN_FLAG_NONE;
    pen.penMask = PEN_MASK_PRESSURE;
    pen.pressure = clamp_pen_pressure(frame.pressure);
    return st.pen.inject(st.pen_device, &info, 1) || st.fail();
}

bool WindowsInput::open_url(std::string_view url) {
    Locked locked(state_->lock);
    State& st = *state_;
    if (!is_web_url(url)) return st.fail("only http and https addresses are opened");
    bool ok = true;
    const std::wstring address = widen(url, ok);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Values of 32 and below are the shell's error codes.
    return result > 32 || st.fail("the default browser could not be started");
}

std::string WindowsInput::last_error() {
    Locked locked(state_->lock);
    State& st = *state_;
    return st.last_error;
}

}  // namespace vantor::platform
