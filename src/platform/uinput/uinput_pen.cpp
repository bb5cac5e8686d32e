#include "platform/uinput/uinput_pen.hpp"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <vector>

#include "core/errors.hpp"

namespace vantor::platform {

DeviceSpec UinputPen::device_spec(int width, int height) {
    return DeviceSpec{
        kDeviceName,
        {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOUCH},
        {
            {ABS_X, 0, width - 1},
            {ABS_Y, 0, height - 1},
            {ABS_PRESSURE, 0, static_cast<std::int32_t>(kMaxPenPressure)},
        },
        {INPUT_PROP_DIRECT},
    };
}

UinputPen::UinputPen(std::unique_ptr<EventStream> stream, int width, int height)
    : stream_(std::move(stream)), width_(width), height_(height) {
    if (width_ < 1 || height_ < 1) {
        throw RuntimeError(
            std::vector<std::string>{"A pen needs a desktop of at least one pixel, got ",
                                     std::to_string(width_), " x ", std::to_string(height_)});
    }
    stream_->create(device_spec(width_, height_));
}

UinputPen::~UinputPen() {
    if (!in_contact_) return;
    try {
        send({at_, 0, eraser_, ContactPhase::up});
    } catch (...) {
        // The kernel releases what a destroyed device held.
    }
}

bool UinputPen::refuse(std::string why) {
    last_error_ = std::move(why);
    return false;
}

bool UinputPen::send(const PenFrame& frame) {
    if (frame.phase == ContactPhase::down && in_contact_) return refuse("the pen is down already");
    if (frame.phase != ContactPhase::down && !in_contact_) return refuse("the pen is not down");

    const PixelPoint p{std::clamp(frame.location.x, 0, width_ - 1),
                       std::clamp(frame.location.y, 0, height_ - 1)};
    const bool eraser = frame.phase == ContactPhase::down ? frame.eraser : eraser_;
    const std::uint16_t tool = eraser ? BTN_TOOL_RUBBER : BTN_TOOL_PEN;
    std::vector<InputEvent> events;
    if (frame.phase == ContactPhase::down) events.push_back({EV_KEY, tool, 1});
    events.push_back({EV_ABS, ABS_X, p.x});
    events.push_back({EV_ABS, ABS_Y, p.y});
    const bool up = frame.phase == ContactPhase::up;
    events.push_back({EV_ABS, ABS_PRESSURE,
                      up ? 0 : static_cast<std::int32_t>(clamp_pen_pressure(frame.pressure))});
    if (frame.phase == ContactPhase::down) events.push_back({EV_KEY, BTN_TOUCH, 1});
    if (up) events.push_back({EV_KEY, BTN_TOUCH, 0});
    events.push_back({EV_SYN, SYN_REPORT, 0});
    if (up) {
        events.push_back({EV_KEY, tool, 0});
        events.push_back({EV_SYN, SYN_REPORT, 0});
    }
    if (!stream_->write(events)) return refuse(stream_->last_error());
    in_contact_ = !up;
    eraser_ = eraser;
    at_ = p;
    return true;
}

}  // namespace vantor::platform
