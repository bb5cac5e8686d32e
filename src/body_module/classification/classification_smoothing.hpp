#pragma once
// Smoothes pose classification: a per-class exponentially weighted average over the last ten
// vote maps, newest weighing most, a class missing from a map counting 0 there.

#include <deque>
#include <string>
#include <unordered_map>

#include "body_module/classification/pose_classification.hpp"

namespace vantor {

using SmoothedScores = std::unordered_map<std::string, double>;

class EMASmoothing {
  public:
    EMASmoothing() = default;

    // Stores `data` as the newest input (dropping the oldest beyond `window_size`) and answers
    // the smoothed score of every class held by any stored input. Called once per classified
    // frame, one call at a time (the frame's body-module thread); no lock.
    SmoothedScores operator()(const VoteMap& data);

    int window_size = 10;
    double alpha = 0.3;
    // Newest first.
    std::deque<VoteMap> window_data;
};

}  // namespace vantor
