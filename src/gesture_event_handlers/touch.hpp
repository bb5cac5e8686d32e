#pragma once
// Touch injection with two contacts at desktop pixel positions: a complete tap, contacts put
// down and moved (one finger dragging, two for a pinch or a two-finger drag), and the lift of
// every contact. Contact 0 is the dominant finger, contact 1 the second one. After a tap and
// after a lift at a position it sends a real mouse move there, which makes the mouse cursor,
// hidden by touch input, visible again; that move holds the caller for 0.1 s.
//
// Each contact's own state decides its next frame: a contact that is new or up goes down, one
// that is down moves, one that leaves the list is lifted in the same frame. Frame thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/system_input.hpp"

namespace vantor {

class Touch {
  public:
    static constexpr int kNumTouches = 2;
    static constexpr std::uint32_t kPressure = 32000;
    static constexpr std::uint32_t kOrientation = 90;

    // Sets up touch injection for two contacts and prints "Initialized Touch Injection";
    // RuntimeError with the system's reason when it is refused.
    Touch(std::shared_ptr<platform::SystemInput> system, int finger_radius = 5);
    // Lifts the contacts that are down and ends touch injection.
    ~Touch();
    Touch(const Touch&) = delete;
    Touch& operator=(const Touch&) = delete;

    // Contact 0 down and up at `p` (contacts still down are lifted first), a result line, then
    // the mouse move to `p`.
    void singletap(platform::PixelPoint p);
    // One frame for one or two coordinates (coordinate i drives contact i); the first frame with
    // two coordinates after one coordinate or a lift is preceded by a lift of the contacts that
    // are down. A refused frame is answered by touchup(coordinates[0]). ValueError for another
    // number of coordinates.
    void update(std::span<const platform::PixelPoint> coordinates);
    // Lifts the contacts that are down in one frame, back to one finger; then the mouse move to
    // `jiggle_at` when given. A refused lift is printed and the contacts stay down, so the next
    // touchup tries again.
    void touchup(std::optional<platform::PixelPoint> jiggle_at);

    bool any_down() const;

  private:
    enum class State : std::uint8_t { none, down, update, up };
    struct Contact {
        platform::PixelPoint location{950, 540};
        State state = State::none;
    };

    static bool is_down(State s);
    bool inject(std::span<const std::pair<int, platform::ContactPhase>> frame);
    void mousejiggle(platform::PixelPoint p);

    std::shared_ptr<platform::SystemInput> system_;
    int finger_radius_;
    bool multitouch_activated_ = false;
    std::array<Contact, kNumTouches> contacts_;
};

}  // namespace vantor
