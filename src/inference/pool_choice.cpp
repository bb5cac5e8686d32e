#include "inference/pool_choice.hpp"

#include <algorithm>

namespace vantor::inference {

void PoolChoice::pool_took(double seconds) {
    if (!fastest_share_ || seconds <= kSlowerThanShare * *fastest_share_) {
        slow_runs_ = 0;
        next_pause_ = kFirstPause;
    } else if (++slow_runs_ == 2) {
        // Tried again after the pause: one slow run then pauses again.
        slow_runs_ = 1;
        pause_ = next_pause_;
        next_pause_ = std::min(2 * next_pause_, kLongestPause);
    }
}

void PoolChoice::share_took(double seconds) {
    fastest_share_ = fastest_share_ ? std::min(*fastest_share_, seconds) : seconds;
    if (pause_ > 0) --pause_;
}

}  // namespace vantor::inference
