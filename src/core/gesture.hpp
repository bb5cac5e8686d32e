#pragma once
// A live gesture: created when its primitives reach their required states, updated once per
// frame until they stop holding.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/position.hpp"
#include "core/position_tracker.hpp"

namespace vantor {

// Whether a position (nullptr: none) still meets the gesture's requirements.
using PositionChecker = std::function<bool(const std::shared_ptr<Position>&)>;

// Created by a module's factory on the thread that runs the module, then updated and read on
// the caller's thread only; no lock.
class Gesture {
  public:
    // `max_pos_q_size` bounds the stored positions (the oldest is dropped); no value keeps all.
    // A bound below 1 is refused with ValueError.
    Gesture(std::string name, PositionChecker position_checker,
            std::shared_ptr<PositionTracker> tracker,
            std::optional<int> max_pos_q_size = std::nullopt);
    virtual ~Gesture() = default;
    Gesture(const Gesture&) = delete;
    Gesture& operator=(const Gesture&) = delete;

    // Records the tracker's current position and answers whether the gesture still holds.
    virtual bool update();

    const std::string& get_name() const { return name_; }
    const std::string& get_bodypart_name() const { return tracker_->get_name(); }
    int get_frames_held() const { return frames_held_; }
    int get_frames_stored() const { return static_cast<int>(positions_.size()); }
    // The newest stored position (nullptr when the tracker had none in that frame); IndexError
    // when nothing is stored yet.
    std::shared_ptr<Position> get_last_position() const;
    // The newest `n` stored positions, oldest first; 0 or more than stored gives all.
    // A negative `n` is refused with ValueError.
    std::vector<std::shared_ptr<Position>> get_last_n_positions(int n) const;
    // Seconds since construction, on the injectable monotonic clock.
    double get_time_held() const;

  protected:
    // Appends respecting the bound.
    void store_position(std::shared_ptr<Position> position);

    std::string name_;
    PositionChecker position_checker_;
    std::shared_ptr<PositionTracker> tracker_;
    double time_started_;
    std::deque<std::shared_ptr<Position>> positions_;
    std::optional<std::size_t> max_pos_q_size_;
    int frames_held_ = 0;
};

using GestureSet = std::unordered_set<std::shared_ptr<Gesture>>;

// A "gesture class": builds the modality's gesture from (name, checker, tracker); the class
// supplies its own queue bound.
using GestureClass = std::function<std::shared_ptr<Gesture>(const std::string&, PositionChecker,
                                                            std::shared_ptr<PositionTracker>)>;

// The plain Gesture, unbounded.
GestureClass base_gesture_class();

// The gesture class of a subclass constructible from (name, checker, tracker).
template <class G>
GestureClass gesture_class_of() {
    return [](const std::string& name, PositionChecker checker,
              std::shared_ptr<PositionTracker> tracker) -> std::shared_ptr<Gesture> {
        return std::make_shared<G>(name, std::move(checker), std::move(tracker));
    };
}

}  // namespace vantor
