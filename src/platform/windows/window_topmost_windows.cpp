// HWND_TOPMOST on this process's own top-level window with the given title.
#include <windows.h>

#include <string>

#include "platform/window_topmost.hpp"

namespace vantor::platform {

namespace {
struct Search {
    const std::string* title;
    HWND found;
};

BOOL CALLBACK match_window(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId()) return TRUE;
    char text[512];
    const int length = GetWindowTextA(hwnd, text, static_cast<int>(sizeof text));
    if (length < 0 || std::string(text, static_cast<std::size_t>(length)) != *search->title) {
        return TRUE;
    }
    search->found = hwnd;
    return FALSE;
}
}  // namespace

bool keep_window_on_top(const std::string& title) {
    Search search{&title, nullptr};
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) return false;
    if ((GetWindowLongPtrA(search.found, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) return true;
    return SetWindowPos(search.found, HWND_TOPMOST, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE) != 0;
}

}  // namespace vantor::platform
