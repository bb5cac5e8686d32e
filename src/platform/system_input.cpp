#include "platform/system_input.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/errors.hpp"

#ifdef _WIN32
#include "platform/windows/windows_input.hpp"
#else
#include "platform/x11/x11_input.hpp"
#endif

namespace vantor::platform {

std::uint32_t clamp_pen_pressure(std::int64_t pressure) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(pressure, 0, kMaxPenPressure));
}

bool is_web_url(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("https://")) {
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    for (const char c : rest) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '"' || c == '\'' || c == '`' || c == '\\') return false;
    }
    // The host: what precedes the path, query or fragment, without user information and port.
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (!host.starts_with('[')) host = host.substr(0, host.find(':'));
    return !host.empty() && host != "[]";
}

namespace {
std::shared_ptr<SystemInput> make_backend() {
#ifdef _WIN32
    return std::make_shared<WindowsInput>();
#else
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        throw RuntimeError(
            "No input backend for this desktop: DISPLAY is not set, so there is no X server to "
            "send pointer and key input to");
    }
    return std::make_shared<X11Input>(display);
#endif
}
}  // namespace

std::shared_ptr<SystemInput> system_input() {
    // A failed initialisation throws to the caller and is tried again on the next call.
    static const std::shared_ptr<SystemInput> instance = make_backend();
    return instance;
}

}  // namespace vantor::platform
