#pragma once
// Temporal smoothing of landmarks in a video stream: a low-pass filter (for visibilities) and
// the one-euro filter (for coordinates), which smooths hard while a point rests and follows
// quickly while it moves.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "inference/mediapipe/landmark_projection.hpp"

namespace vantor::mediapipe {

// Exponential smoothing: the first sample passes through, then out = α·in + (1 − α)·out.
class LowPassFilter {
  public:
    explicit LowPassFilter(double alpha = 1.0) : alpha_(alpha) {}

    double apply(double value);
    double apply_with_alpha(double value, double alpha);

    bool has_last_raw_value() const { return initialized_; }
    // The last input (not output).
    double last_raw_value() const { return raw_value_; }
    void reset() { initialized_ = false; }

  private:
    double alpha_;
    bool initialized_ = false;
    double raw_value_ = 0.0;
    double stored_value_ = 0.0;
};

struct OneEuroParameters {
    // Assumed sample rate (Hz) until two timestamps give the real one.
    double frequency = 30.0;
    // Cutoff (Hz) while the value rests: lower smooths more.
    double min_cutoff = 1.0;
    // How much the cutoff rises with speed: higher lags less while moving.
    double beta = 0.0;
    // Cutoff (Hz) of the speed estimate.
    double derivate_cutoff = 1.0;
};

class OneEuroFilter {
  public:
    explicit OneEuroFilter(const OneEuroParameters& parameters);

    // `timestamp_ns` must grow from sample to sample (0 counts as "no time yet"); a sample not
    // later than the previous one passes unchanged. `value_scale` multiplies the speed
    // estimate, so that one setting serves objects of any size.
    double apply(std::int64_t timestamp_ns, double value_scale, double value);
    void reset();

  private:
    double alpha(double cutoff) const;

    OneEuroParameters parameters_;
    double frequency_;
    std::int64_t last_time_ns_ = 0;
    LowPassFilter x_;
    LowPassFilter dx_;
};

struct LandmarkSmoothingOptions {
    OneEuroParameters one_euro;
    // Speeds are in pixels per second as they are, not relative to the object's size.
    bool disable_value_scaling = false;
    // Below this object size (pixels) nothing is filtered.
    double min_object_scale = 1e-6;
};

// One one-euro filter per landmark and axis. Landmarks are normalised to an image_width ×
// image_height image and filtered in pixels (z on the scale of x).
class LandmarksSmoother {
  public:
    explicit LandmarksSmoother(const LandmarkSmoothingOptions& options) : options_(options) {}

    // Smooths `landmarks` in place. `object_scale`: the tracked object's size in pixels; speeds
    // are divided by it unless value scaling is off. A list of another length than the last
    // one starts new filters.
    void apply(std::vector<Landmark>& landmarks, std::int64_t timestamp_ns, int image_width,
               int image_height, double object_scale);
    // Forgets the history: the next list passes through as it is.
    void reset() { filters_.clear(); }

  private:
    LandmarkSmoothingOptions options_;
    // x, y, z filters of landmark k at 3k, 3k+1, 3k+2.
    std::vector<OneEuroFilter> filters_;
};

// One low-pass filter per landmark's visibility.
class VisibilitySmoother {
  public:
    explicit VisibilitySmoother(double alpha) : alpha_(alpha) {}

    void apply(std::vector<double>& visibilities);
    void reset() { filters_.clear(); }

  private:
    double alpha_;
    std::vector<LowPassFilter> filters_;
};

}  // namespace vantor::mediapipe
