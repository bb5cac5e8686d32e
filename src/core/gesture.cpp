/*
 * Implements the per-frame gesture: each update counts a frame, appends the tracker's current
 * position to a deque trimmed to the optional bound, and asks the checker about that newest entry.
 * Readers take entries from the back, and hold time is measured from construction on the
 * injectable clock.
 */
#include "core/gesture.hpp"

#include <algorithm>

#include "core/clock.hpp"
#include "core/errors.hpp"

namespace vantor {

Gesture::Gesture(std::string name, PositionChecker position_checker,
                 std::shared_ptr<PositionTracker> tracker, std::optional<int> max_pos_q_size)
    : name_(std::move(name)),
      position_checker_(std::move(position_checker)),
      tracker_(std::move(tracker)),
      time_started_(monotonic_seconds()) {
    // Refused here because update() and get_bodypart_name() use the tracker without checking it.
    if (!tracker_) throw ValueError("A gesture needs a position tracker");
    if (max_pos_q_size) {
        if (*max_pos_q_size < 1) {
            throw ValueError("The position queue of a gesture must hold at least 1 entry, not " +
                             std::to_string(*max_pos_q_size));
        }
        max_pos_q_size_ = static_cast<std::size_t>(*max_pos_q_size);
    }
}

bool Gesture::update() {
    ++frames_held_;
    store_position(tracker_->get_current_position());
    // back() exists because the position was just pushed, and a bound of at least 1 keeps it
    // through trimming.
    return position_checker_(positions_.back());
}

void Gesture::store_position(std::shared_ptr<Position> position) {
    positions_.push_back(std::move(position));
    if (max_pos_q_size_) {
        while (positions_.size() > *max_pos_q_size_) positions_.pop_front();
    }
}

std::shared_ptr<Position> Gesture::get_last_position() const {
    if (positions_.empty()) throw IndexError("Gesture " + name_ + " has no stored position yet");
    return positions_.back();
}

std::vector<std::shared_ptr<Position>> Gesture::get_last_n_positions(int n) const {
    if (n < 0) {
        throw ValueError("The number of positions must not be negative, not " + std::to_string(n));
    }
    std::size_t count = positions_.size();
    // With 5 stored, n=3 gives the last 3, while n=0 or n=8 gives all 5.
    if (n != 0) count = std::min(count, static_cast<std::size_t>(n));
    return std::vector<std::shared_ptr<Position>>(
        positions_.end() - static_cast<std::ptrdiff_t>(count), positions_.end());
}

double Gesture::get_time_held() const { return monotonic_seconds() - time_started_; }

GestureClass base_gesture_class() { return gesture_class_of<Gesture>(); }

}  // namespace vantor
