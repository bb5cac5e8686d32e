#pragma once
// The logistic function that turns the models' raw scores into probabilities.

#include <cmath>

namespace vantor::mediapipe {

inline double sigmoid(double v) { return 1.0 / (1.0 + std::exp(-v)); }

}  // namespace vantor::mediapipe
