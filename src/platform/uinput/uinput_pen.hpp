#pragma once
// A pen tablet over the desktop: BTN_TOOL_PEN (or BTN_TOOL_RUBBER for the eraser) brings the
// tool into range, BTN_TOUCH is the contact, ABS_PRESSURE 0 ... 1024. A contact is one stroke:
// down enters range and touches, updates move it, up lifts the tip (one SYN_REPORT group) and
// then leaves range (another). The tool is chosen when the pen goes down.
//
// Like the system's own pen injection it refuses a frame, sending nothing, that goes down while
// in contact or moves or lifts while not in contact.

#include <memory>
#include <string>

#include "platform/system_input.hpp"
#include "platform/uinput/event_stream.hpp"

namespace vantor::platform {

class UinputPen {
  public:
    static constexpr const char* kDeviceName = "Vantor pen";

    // Makes the device on `stream` over a desktop of `width` x `height` pixels; RuntimeError
    // when the size is unusable or the device cannot be made.
    UinputPen(std::unique_ptr<EventStream> stream, int width, int height);
    // Lifts the pen if it is down; the device goes with the stream.
    ~UinputPen();
    UinputPen(const UinputPen&) = delete;
    UinputPen& operator=(const UinputPen&) = delete;

    static DeviceSpec device_spec(int width, int height);

    bool send(const PenFrame& frame);
    std::string last_error() const { return last_error_; }

  private:
    bool refuse(std::string why);

    std::unique_ptr<EventStream> stream_;
    int width_;
    int height_;
    bool in_contact_ = false;
    bool eraser_ = false;  // the tool in range while in contact
    PixelPoint at_;
    std::string last_error_;
};

}  // namespace vantor::platform
