#pragma once
// A multitouch touchscreen of the type-B protocol: one slot per contact id, a tracking id per
// touch, positions in desktop pixels, and single-touch emulation (BTN_TOUCH, ABS_X/ABS_Y of the
// lowest slot in contact). Each frame is written as one SYN_REPORT group.
//
// Like the system's own touch injection it refuses a frame, sending nothing, when a contact goes
// down while it is down, moves or lifts while it is not down, is listed twice or has no slot.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/system_input.hpp"
#include "platform/uinput/event_stream.hpp"

namespace vantor::platform {

struct TouchDeviceLimits {
    int slots = 2;
    int width = 1920;  // desktop pixels; positions are clamped into the device's range
    int height = 1080;
    std::uint32_t max_pressure = 1024;
};

class UinputTouch {
  public:
    static constexpr const char* kDeviceName = "Vantor touchscreen";

    // Makes the device on `stream`; RuntimeError when the limits are unusable or the device
    // cannot be made.
    UinputTouch(std::unique_ptr<EventStream> stream, TouchDeviceLimits limits);
    // Lifts the contacts still down; the device goes with the stream.
    ~UinputTouch();
    UinputTouch(const UinputTouch&) = delete;
    UinputTouch& operator=(const UinputTouch&) = delete;

    static DeviceSpec device_spec(const TouchDeviceLimits& limits);

    bool send(std::span<const TouchContact> contacts);
    std::string last_error() const { return last_error_; }

  private:
    bool refuse(std::string why);

    std::unique_ptr<EventStream> stream_;
    TouchDeviceLimits limits_;
    std::vector<bool> down_;      // per slot
    std::vector<PixelPoint> at_;  // per slot, last position sent
    std::int32_t next_tracking_id_ = 0;
    std::string last_error_;
};

}  // namespace vantor::platform
