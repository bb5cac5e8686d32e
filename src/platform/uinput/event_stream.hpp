#pragma once
// The seam under the Linux touch and pen devices: a virtual input device is described once and
// then fed kernel input events (type, code, value), each frame closed by SYN_REPORT. The real
// stream is /dev/uinput (uinput_stream.hpp); tests read the events back.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantor::platform {

struct InputEvent {
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    std::int32_t value = 0;
    bool operator==(const InputEvent&) const = default;
};

struct AbsAxis {
    std::uint16_t code = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    bool operator==(const AbsAxis&) const = default;
};

struct DeviceSpec {
    std::string name;
    std::vector<std::uint16_t> keys;        // EV_KEY codes
    std::vector<AbsAxis> axes;              // EV_ABS codes with their ranges
    std::vector<std::uint16_t> properties;  // INPUT_PROP_* bits
    bool operator==(const DeviceSpec&) const = default;
};

class EventStream {
  public:
    EventStream() = default;
    virtual ~EventStream() = default;
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Makes the device once; RuntimeError with the system's text when it cannot be made.
    virtual void create(const DeviceSpec& spec) = 0;
    // Hands the events to the device in order; false (see last_error) when they were refused.
    virtual bool write(std::span<const InputEvent> events) = 0;
    virtual std::string last_error() const = 0;
};

}  // namespace vantor::platform
