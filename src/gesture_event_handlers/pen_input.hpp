#pragma once
// Synthetic pen input at desktop pixel positions: a tap, a stroke (down, moves with pressure,
// up) and the eraser. One pen device per Pen, made with it and closed with it. One pen record
// carries the location, pressure and eraser flag from frame to frame: an update keeps the
// eraser choice of the last down, and a lift is sent where the last frame was. After a tap and
// a lift it sends a real mouse move to the given position, which makes the mouse cursor, hidden
// by pen input, visible again; that move holds the caller for 0.1 s. Frame thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/system_input.hpp"

namespace vantor {

class Pen {
  public:
    // Makes the pen device and prints "Initalised Pen Input"; RuntimeError with the system's
    // reason when it cannot be made.
    explicit Pen(std::shared_ptr<platform::SystemInput> system);
    // Lifts the pen if it is down and closes the device.
    ~Pen();
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

    // A complete tap at `p`: a stroke still down is lifted first; then down (printing
    // "Pen Down Succeeded!" or "Failed with Error: " and the reason), up, and the mouse move.
    void pentap(platform::PixelPoint p, std::int64_t pressure, bool erase);
    // Puts the pen down at `p`; the next update_pen_info continues the stroke.
    void pendown(platform::PixelPoint p, std::int64_t pressure, bool erase);
    void update_pen_info(platform::PixelPoint p, std::int64_t pressure);
    // Lifts the pen where it last was and prints "released pen"; then the mouse move to
    // `jiggle_at` when given.
    void penup(std::optional<platform::PixelPoint> jiggle_at);

    // True while a down or update frame was accepted and no up frame since.
    bool in_contact() const { return in_contact_; }

  private:
    bool send(platform::ContactPhase phase);
    void lift();
    void mousejiggle(platform::PixelPoint p);

    std::shared_ptr<platform::SystemInput> system_;
    platform::PenFrame record_{{950, 540}, 1000, false, platform::ContactPhase::up};
    bool in_contact_ = false;
};

}  // namespace vantor
