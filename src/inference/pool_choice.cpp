#include "inference/pool_choice.hpp"

#include <algorithm>

namespace vantor::inference {

void PoolChoice::pool_took(double seconds) {
    if (fastest_share_ && seconds > kSlowerThanShare * *fastest_share_) {
        pause_ = next_pause_;
        next_pause_ = std::min(2 * next_pause_, kLongestPause);
    } else {
        next_pause_ = kFirstPause;
    }
}

void PoolChoice::share_took(double seconds) {
    fastest_share_ = fastest_share_ ? std::min(*fastest_share_, seconds) : seconds;
    if (pause_ > 0) --pause_;
}

}  // namespace vantor::inference
