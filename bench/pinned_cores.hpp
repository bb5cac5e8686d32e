#pragma once
// Runs a benchmark on fewer cores, as a small laptop would: the calling thread, and every thread
// it starts from then on (thread pools, camera, workers), keep to the first `cores` CPUs of the
// current affinity mask until the object is destroyed. Under `taskset -c 4-7` two cores are
// CPUs 4 and 5.
#include <sched.h>

namespace vantor::bench {

class PinnedCores {
  public:
    // `cores` 0: no change.
    explicit PinnedCores(int cores) {
        CPU_ZERO(&old_);
        if (cores <= 0 || sched_getaffinity(0, sizeof(old_), &old_) != 0) return;
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
            if (CPU_ISSET(cpu, &old_)) {
                CPU_SET(cpu, &pinned);
                ++taken;
            }
        }
        pinned_ = taken == cores && sched_setaffinity(0, sizeof(pinned), &pinned) == 0;
    }
    ~PinnedCores() {
        if (pinned_) sched_setaffinity(0, sizeof(old_), &old_);
    }
    PinnedCores(const PinnedCores&) = delete;
    PinnedCores& operator=(const PinnedCores&) = delete;

    // False when `cores` was asked for but the mask has fewer CPUs.
    bool pinned() const { return pinned_; }

  private:
    cpu_set_t old_;
    bool pinned_ = false;
};

}  // namespace vantor::bench
