/*
 * Drives the system's synthetic pen through one PenFrame that every call edits and then sends with
 * a phase. send() changes in_contact_ only when the system accepts the frame. Taps, and lifts
 * given a position, end with a real mouse move and a 100 ms pause.
 */
#include "gesture_event_handlers/pen_input.hpp"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"

namespace vantor {

using platform::ContactPhase;
using platform::PixelPoint;

Pen::Pen(std::shared_ptr<platform::SystemInput> system) : system_(std::move(system)) {
    if (!system_->init_pen()) {
        throw RuntimeError(std::vector<std::string>{"The synthetic pen could not be made: ",
                                                    system_->last_error()});
    }
    std::cout << "Initalised Pen Input" << std::endl;
}

Pen::~Pen() {
    try {
        // The pen is lifted before the device is closed, and every exception is swallowed.
        if (in_contact_) lift();
        system_->close_pen();
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

bool Pen::send(ContactPhase phase) {
    record_.phase = phase;
    const bool ok = system_->inject_pen(record_);
    // A refused frame leaves in_contact_ unchanged. A refused up therefore keeps the pen marked in
    // contact, so the next tap or the destructor lifts it again.
    if (ok) in_contact_ = phase != ContactPhase::up;
    return ok;
}

void Pen::lift() { send(ContactPhase::up); }

void Pen::mousejiggle(PixelPoint p) {
    system_->send_mouse_move(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void Pen::pentap(PixelPoint p, std::int64_t pressure, bool erase) {
    // Ends any open stroke, so the tap's down is a new contact.
    if (in_contact_) lift();
    record_.eraser = erase;
    record_.location = p;
    record_.pressure = pressure;
    if (send(ContactPhase::down)) {
        std::cout << "Pen Down Succeeded!" << std::endl;
        // The up is sent only after an accepted down. The mouse move below happens either way.
        lift();
    } else {
        std::cout << "Failed with Error: " << system_->last_error() << std::endl;
    }
    mousejiggle(p);
}

void Pen::pendown(PixelPoint p, std::int64_t pressure, bool erase) {
    record_.eraser = erase;
    record_.location = p;
    record_.pressure = pressure;
    send(ContactPhase::down);
}

void Pen::update_pen_info(PixelPoint p, std::int64_t pressure) {
    record_.pressure = pressure;
    record_.location = p;
    // The eraser flag is untouched, so a stroke keeps the choice of its down.
    send(ContactPhase::update);
}

void Pen::penup(std::optional<PixelPoint> jiggle_at) {
    // The up goes out at record_'s location, which is the last position sent.
    lift();
    std::cout << "released pen" << std::endl;
    if (jiggle_at) mousejiggle(*jiggle_at);
}

}  // namespace vantor
