/*
 * Implements the smoothing filters. Each OneEuroFilter drives two LowPassFilters, one for the
 * value and one for its speed, and sets their alphas anew each sample from the measured time step.
 * LandmarksSmoother runs three one-euro filters per landmark in pixel units, and
 * VisibilitySmoother runs one fixed-alpha low-pass filter per value. Both rebuild their filters
 * whenever the list length changes.
 */
#include "inference/mediapipe/landmark_filters.hpp"

#include <cmath>
#include <numbers>

namespace vantor::mediapipe {

double LowPassFilter::apply(double value) {
    // The first call ignores alpha and the stored value; after that, e.g. alpha 0.25, stored 10
    // and input 14 give 0.25·14 + 0.75·10 = 11.
    const double out = initialized_ ? alpha_ * value + (1.0 - alpha_) * stored_value_ : value;
    initialized_ = true;
    raw_value_ = value;
    stored_value_ = out;
    return out;
}

double LowPassFilter::apply_with_alpha(double value, double alpha) {
    alpha_ = alpha;
    return apply(value);
}

OneEuroFilter::OneEuroFilter(const OneEuroParameters& parameters)
    : parameters_(parameters), frequency_(parameters.frequency) {}

void OneEuroFilter::reset() {
    frequency_ = parameters_.frequency;
    last_time_ns_ = 0;
    x_.reset();
    dx_.reset();
}

// At 30 Hz with cutoff 1 Hz, te ≈ 0.0333 and tau ≈ 0.159, so alpha ≈ 0.173; a higher cutoff pushes
// alpha toward 1 and follows the input more closely.
double OneEuroFilter::alpha(double cutoff) const {
    const double te = 1.0 / frequency_;
    const double tau = 1.0 / (2.0 * std::numbers::pi * cutoff);
    return 1.0 / (1.0 + tau / te);
}

double OneEuroFilter::apply(std::int64_t timestamp_ns, double value_scale, double value) {
    // An equal or older timestamp, including a second 0, returns the raw value and changes no
    // state.
    if (last_time_ns_ >= timestamp_ns) return value;
    // The rate is measured only between two nonzero timestamps; e.g. 33,333,333 ns apart gives
    // about 30 Hz.
    if (last_time_ns_ != 0 && timestamp_ns != 0) {
        frequency_ = 1.0 / (static_cast<double>(timestamp_ns - last_time_ns_) * 1e-9);
    }
    last_time_ns_ = timestamp_ns;
    // Speed is the raw change per second times value_scale; the first sample has no previous raw
    // value, so its speed is 0.
    const double speed =
        x_.has_last_raw_value() ? (value - x_.last_raw_value()) * value_scale * frequency_ : 0.0;
    const double smoothed_speed = dx_.apply_with_alpha(speed, alpha(parameters_.derivate_cutoff));
    // A faster smoothed speed raises the cutoff and so the alpha, which means less lag while
    // moving.
    const double cutoff = parameters_.min_cutoff + parameters_.beta * std::fabs(smoothed_speed);
    return x_.apply_with_alpha(value, alpha(cutoff));
}

void LandmarksSmoother::apply(std::vector<Landmark>& landmarks, std::int64_t timestamp_ns,
                              int image_width, int image_height, double object_scale) {
    double value_scale = 1.0;
    if (!options_.disable_value_scaling) {
        // The negated test also skips a NaN scale; the landmarks stay as they are and no filter
        // state advances.
        if (!(object_scale >= options_.min_object_scale)) return;
        value_scale = 1.0 / object_scale;
    }
    if (filters_.size() != 3 * landmarks.size()) {
        filters_.assign(3 * landmarks.size(), OneEuroFilter(options_.one_euro));
    }
    const double w = image_width;
    const double h = image_height;
    for (std::size_t k = 0; k < landmarks.size(); ++k) {
        auto& p = landmarks[k];
        // Filtering happens in pixels and the result is divided back into normalised units; z uses
        // the width, like x.
        p.x = filters_[3 * k].apply(timestamp_ns, value_scale, p.x * w) / w;
        p.y = filters_[3 * k + 1].apply(timestamp_ns, value_scale, p.y * h) / h;
        p.z = filters_[3 * k + 2].apply(timestamp_ns, value_scale, p.z * w) / w;
    }
}

void VisibilitySmoother::apply(std::vector<double>& visibilities) {
    if (filters_.size() != visibilities.size()) {
        filters_.assign(visibilities.size(), LowPassFilter(alpha_));
    }
    for (std::size_t k = 0; k < visibilities.size(); ++k) {
        visibilities[k] = filters_[k].apply(visibilities[k]);
    }
}

}  // namespace vantor::mediapipe
