#pragma once
// Chooses, run by run, between a network spread over a pool of all of a module's threads and the
// same network on one stream's share of them, from the times their runs took.
//
// A pool waits for each of its workers after every operator, so while a program keeps one of its
// cores busy without ever sleeping (a two-core machine: the program being controlled) it runs
// tens of times slower than the share: 390 ms a frame against 6 ms for one hand's landmarks.
// Intermittent load slows it far less. The first run goes to the share, to know what a share
// takes; after that the pool runs unless its last two runs each took more than kSlowerThanShare
// times the share's fastest (one slow run is a hiccup of a busy machine), in which case the
// share runs for a pause of runs before the pool is tried once again, each pause twice the last
// while the pool stays slow. The results are the same either way; only the time differs.
//
// Not thread-safe: one per network, used by the thread that runs it.

#include <optional>

namespace vantor::inference {

class PoolChoice {
  public:
    // Whether the next run goes to the pool (else to the share).
    bool pool_next() const { return fastest_share_.has_value() && pause_ == 0; }
    // How long a run on the pool or on the share took, in seconds.
    void pool_took(double seconds);
    void share_took(double seconds);
    // One of the two, by where the run went.
    void took(bool on_pool, double seconds) {
        if (on_pool) {
            pool_took(seconds);
        } else {
            share_took(seconds);
        }
    }

    static constexpr double kSlowerThanShare = 2.0;
    // Share runs before a slow pool is tried again: the first pause, and the longest (about half
    // a minute of frames).
    static constexpr int kFirstPause = 30;
    static constexpr int kLongestPause = 960;

  private:
    std::optional<double> fastest_share_;
    int slow_runs_ = 0;  // of the pool, in a row
    int pause_ = 0;      // share runs left before the pool is tried again
    int next_pause_ = kFirstPause;
};

}  // namespace vantor::inference
