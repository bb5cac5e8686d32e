#include "platform/uinput/uinput_touch.hpp"

#include <linux/input-event-codes.h>

#include <algorithm>

#include "core/errors.hpp"

namespace vantor::platform {

namespace {
constexpr std::int32_t kMaxTrackingId = 65535;

std::int32_t clamp_to(std::int64_t v, std::int64_t hi) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, hi));
}
}  // namespace

DeviceSpec UinputTouch::device_spec(const TouchDeviceLimits& l) {
    const std::int32_t major = std::max(l.width, l.height);
    return DeviceSpec{
        kDeviceName,
        {BTN_TOUCH},
        {
            {ABS_X, 0, l.width - 1},
            {ABS_Y, 0, l.height - 1},
            {ABS_MT_SLOT, 0, l.slots - 1},
            {ABS_MT_TRACKING_ID, 0, kMaxTrackingId},
            {ABS_MT_POSITION_X, 0, l.width - 1},
            {ABS_MT_POSITION_Y, 0, l.height - 1},
            {ABS_MT_TOUCH_MAJOR, 0, major},
            {ABS_MT_PRESSURE, 0,
             static_cast<std::int32_t>(std::min<std::uint32_t>(l.max_pressure, INT32_MAX))},
        },
        {INPUT_PROP_DIRECT},
    };
}

UinputTouch::UinputTouch(std::unique_ptr<EventStream> stream, TouchDeviceLimits limits)
    : stream_(std::move(stream)), limits_(limits) {
    if (limits_.slots < 1 || limits_.width < 1 || limits_.height < 1) {
        throw RuntimeError(std::vector<std::string>{
            "A touchscreen needs at least one contact and a desktop of at least one pixel, got ",
            std::to_string(limits_.slots), " contacts on ", std::to_string(limits_.width), " x ",
            std::to_string(limits_.height)});
    }
    stream_->create(device_spec(limits_));
    down_.assign(static_cast<std::size_t>(limits_.slots), false);
    at_.assign(static_cast<std::size_t>(limits_.slots), PixelPoint{});
}

UinputTouch::~UinputTouch() {
    std::vector<TouchContact> lift;
    for (std::size_t i = 0; i < down_.size(); ++i) {
        if (down_[i]) lift.push_back({static_cast<std::uint32_t>(i), at_[i], 0, ContactPhase::up});
    }
    if (lift.empty()) return;
    try {
        send(lift);
    } catch (...) {
        // The kernel releases what a destroyed device held.
    }
}

bool UinputTouch::refuse(std::string why) {
    last_error_ = std::move(why);
    return false;
}

bool UinputTouch::send(std::span<const TouchContact> contacts) {
    std::vector<bool> listed(down_.size(), false);
    for (const auto& c : contacts) {
        if (c.id >= down_.size()) {
            return refuse("touch contact " + std::to_string(c.id) + " has no slot");
        }
        if (listed[c.id]) return refuse("touch contact " + std::to_string(c.id) + " listed twice");
        listed[c.id] = true;
        const bool is_down = down_[c.id];
        if (c.phase == ContactPhase::down && is_down) {
            return refuse("touch contact " + std::to_string(c.id) + " is down already");
        }
        if (c.phase != ContactPhase::down && !is_down) {
            return refuse("touch contact " + std::to_string(c.id) + " is not down");
        }
    }
    if (contacts.empty()) return true;

    const bool any_before = std::find(down_.begin(), down_.end(), true) != down_.end();
    auto down = down_;
    auto at = at_;
    std::vector<InputEvent> events;
    const auto abs = [&](std::uint16_t code, std::int32_t value) {
        events.push_back({EV_ABS, code, value});
    };
    for (const auto& c : contacts) {
        abs(ABS_MT_SLOT, static_cast<std::int32_t>(c.id));
        if (c.phase == ContactPhase::up) {
            abs(ABS_MT_TRACKING_ID, -1);
            down[c.id] = false;
            continue;
        }
        if (c.phase == ContactPhase::down) {
            abs(ABS_MT_TRACKING_ID, next_tracking_id_);
            next_tracking_id_ = next_tracking_id_ == kMaxTrackingId ? 0 : next_tracking_id_ + 1;
        }
        const PixelPoint p{clamp_to(c.location.x, limits_.width - 1),
                           clamp_to(c.location.y, limits_.height - 1)};
        abs(ABS_MT_POSITION_X, p.x);
        abs(ABS_MT_POSITION_Y, p.y);
        abs(ABS_MT_TOUCH_MAJOR, clamp_to(2LL * c.radius, std::max(limits_.width, limits_.height)));
        abs(ABS_MT_PRESSURE, clamp_to(c.pressure, limits_.max_pressure));
        down[c.id] = true;
        at[c.id] = p;
    }
    const auto first = std::find(down.begin(), down.end(), true);
    const bool any_after = first != down.end();
    if (any_after) {
        const auto& p = at[static_cast<std::size_t>(first - down.begin())];
        abs(ABS_X, p.x);
        abs(ABS_Y, p.y);
    }
    if (any_after != any_before) events.push_back({EV_KEY, BTN_TOUCH, any_after ? 1 : 0});
    events.push_back({EV_SYN, SYN_REPORT, 0});
    if (!stream_->write(events)) return refuse(stream_->last_error());
    down_ = std::move(down);
    at_ = std::move(at);
    return true;
}

}  // namespace vantor::platform
