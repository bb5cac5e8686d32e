/*
 * A fixed-capacity moving average kept in a deque; the mean is recomputed from the whole window on
 * each call.
 */
#include "gesture_event_handlers/smoother.hpp"

#include <cmath>
#include <string>

#include "core/errors.hpp"

namespace vantor {

Smoother::Smoother(int smoothing_frames) {
    if (smoothing_frames < 1) {
        throw ValueError(std::vector<std::string>{"A smoothing window needs at least 1 frame, got ",
                                                  std::to_string(smoothing_frames)});
    }
    // The check runs before the cast, so a negative count never turns into a huge size_t.
    capacity_ = static_cast<std::size_t>(smoothing_frames);
}

std::optional<double> Smoother::smooth(double val) {
    if (!std::isfinite(val)) return std::nullopt;
    // For example, with capacity 3 holding 1, 2 and 3, smooth(6) drops the 1 and returns (2 + 3 +
    // 6) / 3 ≈ 3.667.
    if (window_.size() == capacity_) window_.pop_front();
    window_.push_back(val);
    // Summed afresh each time, oldest first: no running sum to drift.
    double sum = 0;
    for (const double v : window_) sum += v;
    return sum / static_cast<double>(window_.size());
}

}  // namespace vantor
