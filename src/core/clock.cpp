/*
 * Answers monotonic_seconds() from the override clock when one is installed, or else from a steady
 * clock built on first use; the pointer is atomic so reads and swaps do not race.
 */
#include "core/clock.hpp"

#include <atomic>
#include <chrono>

namespace vantor {

namespace {
const SteadyClock& steady() {
    static const SteadyClock clock;
    return clock;
}

std::atomic<const Clock*>& current() {
    static std::atomic<const Clock*> clock{nullptr};
    return clock;
}
}  // namespace

double SteadyClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double monotonic_seconds() {
    const Clock* c = current().load();
    return c ? c->now() : steady().now();
}

// Keeping the previous pointer lets overrides nest: when the inner one ends, the outer clock comes
// back rather than the steady clock.
ScopedClockOverride::ScopedClockOverride(const Clock& clock) : previous_(current().load()) {
    current().store(&clock);
}

ScopedClockOverride::~ScopedClockOverride() { current().store(previous_); }

}  // namespace vantor
