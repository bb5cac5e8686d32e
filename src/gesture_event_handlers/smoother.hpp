#pragma once
// Moving average over the last n values. A non-finite value is ignored, so one bad frame cannot
// hold the average off for n frames.

#include <deque>
#include <optional>

namespace vantor {

class Smoother {
  public:
    // ValueError when `smoothing_frames` is below 1.
    explicit Smoother(int smoothing_frames);

    // Adds `val` (dropping the oldest value when the window is full) and returns the window's
    // mean; a non-finite `val` is not added and gives no value.
    std::optional<double> smooth(double val);

  private:
    std::size_t capacity_;
    std::deque<double> window_;  // oldest first
};

}  // namespace vantor
