/*
 * Keeps a state per contact and builds each injected frame from it. update moves the given
 * contacts to down or update and lifts the rest. touchup lifts every contact still down, and
 * singletap sends down then up on contact 0. States are kept or restored so that they match what
 * the system last accepted, which lets a refused lift be retried later.
 */
#include "gesture_event_handlers/touch.hpp"

#include <chrono>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.hpp"

namespace vantor {

using platform::ContactPhase;
using platform::PixelPoint;

// down and update both mean the system holds the contact; none and up do not.
bool Touch::is_down(State s) { return s == State::down || s == State::update; }

Touch::Touch(std::shared_ptr<platform::SystemInput> system, int finger_radius)
    : system_(std::move(system)), finger_radius_(finger_radius) {
    // The system is asked for kNumTouches (2) contacts at kPressure.
    if (!system_->init_touch(kNumTouches, kPressure)) {
        throw RuntimeError(std::vector<std::string>{"Touch injection could not be set up: ",
                                                    system_->last_error()});
    }
    std::cout << "Initialized Touch Injection" << std::endl;
}

Touch::~Touch() {
    try {
        // There is no position here, so no mouse move and no pause happen during destruction.
        touchup(std::nullopt);
        system_->close_touch();
    } catch (...) {
        // Nothing may leave a destructor; a refused lift was printed.
    }
}

bool Touch::any_down() const {
    for (const auto& c : contacts_) {
        if (is_down(c.state)) return true;
    }
    return false;
}

bool Touch::inject(std::span<const std::pair<int, ContactPhase>> frame) {
    std::vector<platform::TouchContact> records;
    for (const auto& [i, phase] : frame) {
        // Indices come only from this class, from 0 to kNumTouches - 1, and also serve as the
        // contact ids sent to the system.
        const auto& c = contacts_[static_cast<std::size_t>(i)];
        records.push_back({static_cast<std::uint32_t>(i), c.location, finger_radius_, phase,
                           kPressure, kOrientation});
    }
    return system_->inject_touch(records);
}

void Touch::mousejiggle(PixelPoint p) {
    system_->send_mouse_move(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void Touch::singletap(PixelPoint p) {
    // Starts from no contact down, so the tap's down is fresh.
    if (any_down()) touchup(std::nullopt);
    auto& c = contacts_[0];
    c.location = p;
    const std::pair<int, ContactPhase> down[] = {{0, ContactPhase::down}};
    const bool down_ok = inject(down);
    // The up is still sent after a refused down.
    if (!down_ok) std::cout << " Failed with Error: " << system_->last_error() << std::endl;
    const std::pair<int, ContactPhase> up[] = {{0, ContactPhase::up}};
    const bool up_ok = inject(up);
    if (up_ok) {
        std::cout << "Tap Succeeded!" << std::endl;
    } else {
        std::cout << "Failed with Error: " << system_->last_error() << std::endl;
    }
    // A contact that went down but did not come up stays down for the next lift.
    c.state = down_ok && !up_ok ? State::down : State::up;
    mousejiggle(p);
}

void Touch::update(std::span<const PixelPoint> coordinates) {
    const auto n = coordinates.size();
    // For example, 0 or 3 coordinates give a ValueError, with nothing sent.
    if (n < 1 || n > static_cast<std::size_t>(kNumTouches)) {
        throw ValueError(std::vector<std::string>{"A touch frame takes 1 or 2 coordinates, got ",
                                                  std::to_string(n)});
    }
    if (n > 1) {
        // A second finger joining: everything is lifted and both go down in the next frame.
        if (!multitouch_activated_) {
            // touchup leaves both contacts up, so the loop below sends down for both.
            touchup(std::nullopt);
            multitouch_activated_ = true;
        }
    } else {
        // Dropping back to one finger re-arms the lift for the next two-finger frame. Contact 1 is
        // lifted by the loop below.
        multitouch_activated_ = false;
    }

    // A snapshot of the states, so that a refused frame can be undone.
    const auto before = contacts_;
    std::vector<std::pair<int, ContactPhase>> frame;
    for (std::size_t i = 0; i < contacts_.size(); ++i) {
        auto& c = contacts_[i];
        if (i < n) {
            // For example, with contact 0 down, contact 1 up and n = 2, contact 0 becomes update
            // and contact 1 becomes down.
            c.state = is_down(c.state) ? State::update : State::down;
            c.location = coordinates[i];
        } else if (is_down(c.state)) {
            c.state = State::up;
        } else {
            // A contact that is neither given nor down adds nothing to the frame.
            continue;
        }
        frame.emplace_back(static_cast<int>(i), c.state == State::down     ? ContactPhase::down
                                                : c.state == State::update ? ContactPhase::update
                                                                           : ContactPhase::up);
    }
    // On success the new states already match what the system holds.
    if (inject(frame)) return;
    // The system took none of the frame: lift what it still holds down.
    for (std::size_t i = 0; i < contacts_.size(); ++i) contacts_[i].state = before[i].state;
    // With the earlier states back, touchup lifts only what was down before and moves the mouse to
    // the first coordinate.
    touchup(coordinates[0]);
}

void Touch::touchup(std::optional<PixelPoint> jiggle_at) {
    // Resets to one finger, so a later two-coordinate frame lifts first again.
    multitouch_activated_ = false;
    std::vector<std::pair<int, ContactPhase>> frame;
    for (std::size_t i = 0; i < contacts_.size(); ++i) {
        if (is_down(contacts_[i].state)) frame.emplace_back(static_cast<int>(i), ContactPhase::up);
    }
    if (!frame.empty()) {
        // States become up only when the system accepts the lift.
        if (inject(frame)) {
            for (const auto& [i, phase] : frame) {
                contacts_[static_cast<std::size_t>(i)].state = State::up;
            }
        } else {
            std::cout << "Failed with Error: " << system_->last_error() << std::endl;
        }
    }
    if (jiggle_at) mousejiggle(*jiggle_at);
}

}  // namespace vantor
