#pragma once
// Monotonic time in seconds, behind a seam so that tests control it. Everything that measures
// time held, durations or rates reads monotonic_seconds().

#include <memory>

namespace vantor {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale; only differences are meaningful. Any thread may call it.
    virtual double now() const = 0;
};

// std::chrono::steady_clock in seconds.
class SteadyClock final : public Clock {
  public:
    double now() const override;
};

// The process-wide clock's reading.
double monotonic_seconds();

// Replaces the process-wide clock for the life of this object (tests only); the clock must
// outlive it. Not for use while other threads read the time.
class ScopedClockOverride {
  public:
    explicit ScopedClockOverride(const Clock& clock);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

  private:
    const Clock* previous_;
};

}  // namespace vantor
