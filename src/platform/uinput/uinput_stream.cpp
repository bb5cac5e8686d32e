#include "platform/uinput/uinput_stream.hpp"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/errors.hpp"

namespace vantor::platform {

namespace {
std::string errno_text(int code) { return std::generic_category().message(code); }
}  // namespace

UinputStream::UinputStream(std::string path) : path_(std::move(path)) {}

UinputStream::~UinputStream() {
    if (fd_ < 0) return;
    if (created_) ioctl(fd_, UI_DEV_DESTROY);
    close(fd_);
}

void UinputStream::create(const DeviceSpec& spec) {
    if (fd_ >= 0) throw RuntimeError("The uinput device " + spec.name + " was made already");
    fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        const int code = errno;
        throw RuntimeError(std::vector<std::string>{
            "Cannot make the virtual input device \"", spec.name, "\": ", path_, ": ",
            errno_text(code),
            " (the uinput kernel module must be loaded and this user allowed to write to it)"});
    }
    const auto fail = [&](const char* step) {
        const int code = errno;
        close(fd_);
        fd_ = -1;
        throw RuntimeError(std::vector<std::string>{"Cannot make the virtual input device \"",
                                                    spec.name, "\" through ", path_, " (", step,
                                                    "): ", errno_text(code)});
    };
    if (ioctl(fd_, UI_SET_EVBIT, EV_SYN) < 0) fail("event types");
    if (!spec.keys.empty() && ioctl(fd_, UI_SET_EVBIT, EV_KEY) < 0) fail("event types");
    for (const auto key : spec.keys) {
        if (ioctl(fd_, UI_SET_KEYBIT, static_cast<int>(key)) < 0) fail("keys");
    }
    if (!spec.axes.empty() && ioctl(fd_, UI_SET_EVBIT, EV_ABS) < 0) fail("event types");
    for (const auto& axis : spec.axes) {
        if (ioctl(fd_, UI_SET_ABSBIT, static_cast<int>(axis.code)) < 0) fail("axes");
        uinput_abs_setup abs{};
        abs.code = axis.code;
        abs.absinfo.minimum = axis.minimum;
        abs.absinfo.maximum = axis.maximum;
        if (ioctl(fd_, UI_ABS_SETUP, &abs) < 0) fail("axis ranges");
    }
    for (const auto prop : spec.properties) {
        if (ioctl(fd_, UI_SET_PROPBIT, static_cast<int>(prop)) < 0) fail("properties");
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    std::strncpy(setup.name, spec.name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
    if (ioctl(fd_, UI_DEV_SETUP, &setup) < 0) fail("device setup");
    if (ioctl(fd_, UI_DEV_CREATE) < 0) fail("device creation");
    created_ = true;
}

bool UinputStream::write(std::span<const InputEvent> events) {
    if (!created_) {
        last_error_ = "the virtual input device has not been made";
        return false;
    }
    std::vector<input_event> raw(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        raw[i] = input_event{};  // the kernel stamps the time
        raw[i].type = events[i].type;
        raw[i].code = events[i].code;
        raw[i].value = events[i].value;
    }
    const auto* data = reinterpret_cast<const char*>(raw.data());
    std::size_t left = raw.size() * sizeof(input_event);
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            last_error_ = path_ + ": " + errno_text(errno);
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace vantor::platform
