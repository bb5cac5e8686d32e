#pragma once
// A clock for tests that moves only when told to; installed with ScopedClockOverride.

#include <atomic>

#include "core/clock.hpp"

namespace vantor {

// Safe to read from several threads.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(double start = 1000.0) : now_(start) {}
    double now() const override { return now_.load(); }
    void set(double t) { now_.store(t); }
    void advance(double dt) { now_.store(now_.load() + dt); }

  private:
    std::atomic<double> now_;
};

}  // namespace vantor
