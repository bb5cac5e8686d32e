/*
 * Holds the switch in one atomic flag, a function-local static that starts on.
 */
#include "platform/corner_fail_safe.hpp"

#include <atomic>

namespace vantor::platform {

namespace {
std::atomic<bool>& fail_safe() {
    static std::atomic<bool> on{true};
    return on;
}
}  // namespace

bool corner_fail_safe_enabled() { return fail_safe().load(); }

void switch_off_corner_fail_safe() { fail_safe().store(false); }

// exchange sets the new value and returns the old one at once; the destructor puts the old one
// back.
ScopedCornerFailSafe::ScopedCornerFailSafe(bool on) : previous_(fail_safe().exchange(on)) {}

ScopedCornerFailSafe::~ScopedCornerFailSafe() { fail_safe().store(previous_); }

}  // namespace vantor::platform
