/*
 * Feeds x and y into two Smoother windows of the same size and truncates their means to pixels.
 * reset replaces both windows with empty ones.
 */
#include "gesture_event_handlers/point_smoother.hpp"

#include <cmath>

#include "core/numeric.hpp"

namespace vantor {

PointSmoother::PointSmoother(int smoothing_frames)
    : smoothing_frames_(smoothing_frames), x_(smoothing_frames), y_(smoothing_frames) {}

std::optional<platform::PixelPoint> PointSmoother::smooth(double x, double y) {
    // Both coordinates are checked before either window is fed, so the two windows stay the same
    // length and the dereferences below always have a value.
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const auto px = trunc_to_int(*x_.smooth(x));
    const auto py = trunc_to_int(*y_.smooth(y));
    // Truncation is toward zero, so 10.9 gives 10 and -0.5 gives 0.
    if (!px || !py) return std::nullopt;
    return platform::PixelPoint{*px, *py};
}

void PointSmoother::reset() {
    x_ = Smoother(smoothing_frames_);
    y_ = Smoother(smoothing_frames_);
}

}  // namespace vantor
