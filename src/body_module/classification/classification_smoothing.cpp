/*
 * Smooths vote maps over a newest-first window: each class gets the sum of weight times votes over
 * the sum of weights, where the weight is (1 - alpha) raised to the age. With alpha 0.3, 6 votes
 * now and 10 one frame earlier give (6 + 0.7·10) / 1.7 ≈ 7.65.
 */
#include "body_module/classification/classification_smoothing.hpp"

#include <unordered_set>

namespace vantor {

SmoothedScores EMASmoothing::operator()(const VoteMap& data) {
    window_data.push_front(data);
    while (window_data.size() > static_cast<std::size_t>(window_size > 0 ? window_size : 1)) {
        window_data.pop_back();
    }
    std::unordered_set<std::string> keys;
    for (const auto& map : window_data) {
        for (const auto& [name, score] : map) keys.insert(name);
    }
    SmoothedScores result;
    for (const auto& key : keys) {
        double factor = 1.0;
        double top_sum = 0.0;
        double bottom_sum = 0.0;
        for (const auto& map : window_data) {
            const auto it = map.find(key);
            const double value = it == map.end() ? 0.0 : static_cast<double>(it->second);
            top_sum += factor * value;
            bottom_sum += factor;
            factor *= (1.0 - alpha);
        }
        result[key] = top_sum / bottom_sum;
    }
    return result;
}

}  // namespace vantor
