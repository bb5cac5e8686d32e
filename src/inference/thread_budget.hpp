#pragma once
// How many threads inference may compute on, decided in one place for the whole process.
//
// The budget is the cores this process may run on (its affinity mask, lowered to a cgroup CPU
// quota where one is set) minus the cores the frame loop keeps for its own threads. A module
// that builds networks takes a lease for the networks it runs at the same time ("streams") and
// builds each stream's networks with the threads its lease gives; the lease returns them when it
// is destroyed. All leases together never hold more than the budget, so thread pools do not
// outnumber the cores and spin against each other, the camera and the display.
//
//     auto lease = inference::ThreadBudget::process().lease(2, 2);
//     // lease.streams(): {2, 2} on eight cores, {1, 1} on two, {1} on one.

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace vantor::inference {

// The CPUs in this process's affinity mask (sched_getaffinity), at least 1.
int affinity_cores();

// Cores a cgroup v2 "cpu.max" text ("<quota> <period>" or "max <period>") grants, rounded up;
// nullopt for no quota or a text that is not a quota.
std::optional<int> quota_cores(std::string_view cpu_max);

// The cores this process may run on: its affinity, lowered to the quota of its cgroup
// (/sys/fs/cgroup/cpu.max) where one is set. At least 1.
int usable_cores();

// Threads inference may use on `cores` usable cores: all of them up to three cores (the frame
// loop's thread computes itself, and the camera's grabbing thread waits on the device for most
// of a frame), one fewer from four up, where that thread and the display get a core of their
// own. At least 1.
int inference_threads(int cores);

// The thread count that asks for threads from the process's budget instead of a fixed count.
inline constexpr int kAutomaticThreads = 0;

class ThreadBudget;

// Threads granted to a module. Move-only; gives them back to its budget when destroyed (so it
// must not outlive the budget; the process budget lives for ever).
class ThreadLease {
  public:
    ThreadLease(ThreadLease&& other) noexcept;
    ThreadLease& operator=(ThreadLease&& other) noexcept;
    ThreadLease(const ThreadLease&) = delete;
    ThreadLease& operator=(const ThreadLease&) = delete;
    ~ThreadLease();

    // Threads of each stream, the stream's calling thread included: between one and the
    // streams asked for, each at least 1.
    const std::vector<int>& streams() const { return streams_; }
    int total() const;
    // Whether the budget it came from is overdrawn now (ThreadBudget::overdrawn).
    bool overdrawn() const;

  private:
    friend class ThreadBudget;
    ThreadLease(ThreadBudget* budget, std::vector<int> streams, int held);

    ThreadBudget* budget_ = nullptr;
    std::vector<int> streams_;
    // Threads taken from the budget: the total, less a first thread the budget did not have.
    int held_ = 0;
};

class ThreadBudget {
  public:
    // ValueError when `threads` is below 1.
    explicit ThreadBudget(int threads);
    ThreadBudget(const ThreadBudget&) = delete;
    ThreadBudget& operator=(const ThreadBudget&) = delete;

    // The process's budget, inference_threads(usable_cores()), measured on first use.
    static ThreadBudget& process();

    int total() const { return total_; }
    // The threads one network may ask for where it may compute beside others (another stream of
    // its module, another module), `wanted` at most: a pool only where the budget holds
    // kMinimumPoolBudget threads or more (six cores and up), else one. XNNPACK's pool waits for its
    // slowest worker after every operator, so pools beside each other on cores that something else
    // is busy with (the program being controlled, a second module) run many times slower than one
    // thread each: the hand tracker's palm search and tracking on two threads each took 160 ms a
    // frame on four cores with two of them busy, 11 ms on one thread each. On six or more cores the
    // two hand networks' pools still leave cores free. A network that computes alone may spread
    // over all of its lease's threads, idle then, while the budget is not overdrawn and the pool
    // keeps up with one stream's share (PoolChoice).
    int pool_threads(int wanted) const;
    static constexpr int kMinimumPoolBudget = 5;
    // The threads of the one network of a module that may spread over a pool beside others on
    // one thread each, `wanted` at most: a pool from kMinimumLonePoolBudget threads (four cores)
    // on, where the pool, the single threads beside it and the frame loop each have a core,
    // else pool_threads. The hand tracker's palm search on two threads beside tracking on one
    // took 0.96 of the time of one thread each on four idle cores, and 0.99 of two each.
    int lone_pool_threads(int wanted) const;
    static constexpr int kMinimumLonePoolBudget = 3;
    // Threads not leased now.
    int available() const;
    // Whether some lease now computes on its caller's own thread beyond the budget (it was
    // granted when nothing was left): more threads compute than there are cores for, so a
    // module that spreads one network over all its threads, counting on them being idle
    // otherwise, should keep to one stream's share instead.
    bool overdrawn() const;

    // Threads for `streams` networks (or groups of networks) that compute at the same time,
    // each on at most `max_per_stream` threads. Gives as many streams as there are threads left
    // (so a caller with fewer streams runs them one after the other), then spreads the rest
    // over them, first streams first. When nothing is left the lease still has one stream of
    // one thread, the caller's own, which the budget does not count (it is overdrawn while that
    // lease lives). ValueError when `streams`
    // or `max_per_stream` is below 1. Safe from several threads.
    ThreadLease lease(int streams, int max_per_stream);
    // The same with a most for each stream, in order: one stream per entry.
    ThreadLease lease(const std::vector<int>& max_per_stream);

  private:
    friend class ThreadLease;
    void give_back(int threads);

    const int total_;
    mutable std::mutex mutex_;
    int leased_ = 0;      // guarded by mutex_, as is the count below
    int overdrafts_ = 0;  // leases of their caller's own thread only, not counted in leased_
};

}  // namespace vantor::inference
