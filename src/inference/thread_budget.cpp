/*
 * Measures the cores inference may use and shares them out as leases. usable_cores takes the
 * affinity mask count, lowered to the cgroup cpu.max quota when that file opens and parses.
 * ThreadBudget::process turns that count into one budget on first call. lease grants per-stream
 * thread counts under the mutex and adds them to leased_. Each ThreadLease hands its held count
 * back through give_back when it is destroyed or overwritten by a move. A lease granted with
 * nothing left holds zero and is counted in overdrafts_ instead of leased_.
 */
#include "inference/thread_budget.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "core/errors.hpp"

namespace vantor::inference {

namespace {

// Accepts only text that from_chars consumes to its end, so "12abc", a leading space, "max" or ""
// all give nullopt.
std::optional<long long> whole_number(std::string_view text) {
    long long value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

int affinity_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Trailing newlines and spaces are trimmed first because the file text ends in a newline, which
// would otherwise make the period fail to parse. "max 100000" gives nullopt because "max" is not a
// number.
std::optional<int> quota_cores(std::string_view cpu_max) {
    while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) {
        cpu_max.remove_suffix(1);
    }
    const auto space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto quota = whole_number(cpu_max.substr(0, space));
    const auto period = whole_number(cpu_max.substr(space + 1));
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    // Rounds up: "150000 100000\n" gives (150000 + 99999) / 100000 = 2 cores, and "50000 100000"
    // gives 1.
    const long long cores = (*quota + *period - 1) / *period;
    // The cap keeps a huge quota from overflowing the cast to int.
    return static_cast<int>(std::min<long long>(cores, 1 << 16));
}

int usable_cores() {
    int cores = affinity_cores();
    std::ifstream file("/sys/fs/cgroup/cpu.max");
    std::stringstream text;
    text << file.rdbuf();
    // Only a file that opened is parsed; without it the affinity count stands alone.
    if (file) {
        if (const auto quota = quota_cores(text.str())) cores = std::min(cores, *quota);
    }
    return std::max(1, cores);
}

// 8 cores give 7 threads, 4 give 3, 3 give 3, and 0 or fewer give 1.
int inference_threads(int cores) { return cores >= 4 ? cores - 1 : std::max(1, cores); }

ThreadLease::ThreadLease(ThreadBudget* budget, std::vector<int> streams, int held)
    : budget_(budget), streams_(std::move(streams)), held_(held) {}

ThreadLease::ThreadLease(ThreadLease&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      streams_(std::move(other.streams_)),
      held_(std::exchange(other.held_, 0)) {}

// The threads this lease already held go back before it takes over the other's, so the budget does
// not lose count of them.
ThreadLease& ThreadLease::operator=(ThreadLease&& other) noexcept {
    if (this != &other) {
        if (budget_) budget_->give_back(held_);
        budget_ = std::exchange(other.budget_, nullptr);
        streams_ = std::move(other.streams_);
        held_ = std::exchange(other.held_, 0);
    }
    return *this;
}

// A moved-from lease has a null budget_ and returns nothing, so each grant is given back once;
// held_ 0 marks an overdraft lease.
ThreadLease::~ThreadLease() {
    if (budget_) budget_->give_back(held_);
}

int ThreadLease::total() const {
    int sum = 0;
    for (int t : streams_) sum += t;
    return sum;
}

bool ThreadLease::overdrawn() const { return budget_ != nullptr && budget_->overdrawn(); }

ThreadBudget::ThreadBudget(int threads) : total_(threads) {
    if (threads < 1) {
        throw ValueError("A thread budget needs at least 1 thread, not " + std::to_string(threads));
    }
}

// Function-local static, so the cores are measured once, on the first call, and the budget lives
// until exit.
ThreadBudget& ThreadBudget::process() {
    static ThreadBudget budget(inference_threads(usable_cores()));
    return budget;
}

// A total of 7 gives `wanted` (at least 1), and a total of 4 gives 1.
int ThreadBudget::pool_threads(int wanted) const {
    return total_ >= kMinimumPoolBudget ? std::max(wanted, 1) : 1;
}

int ThreadBudget::available() const {
    const std::lock_guard lock(mutex_);
    return total_ - leased_;
}

bool ThreadBudget::overdrawn() const {
    const std::lock_guard lock(mutex_);
    return overdrafts_ > 0;
}

// Totals of 3 and 4 give `wanted`; 1 and 2 fall back to pool_threads, which gives 1.
int ThreadBudget::lone_pool_threads(int wanted) const {
    return total_ >= kMinimumLonePoolBudget ? std::max(wanted, 1) : pool_threads(wanted);
}

ThreadLease ThreadBudget::lease(int streams, int max_per_stream) {
    if (streams < 1) {
        throw ValueError("A thread lease needs at least 1 stream of at least 1 thread");
    }
    return lease(std::vector<int>(static_cast<std::size_t>(streams), max_per_stream));
}

ThreadLease ThreadBudget::lease(const std::vector<int>& max_per_stream) {
    if (max_per_stream.empty() ||
        *std::min_element(max_per_stream.begin(), max_per_stream.end()) < 1) {
        throw ValueError("A thread lease needs at least 1 stream of at least 1 thread");
    }
    const std::lock_guard lock(mutex_);
    const int left = total_ - leased_;
    // Nothing left: the caller still computes on its own thread, held as 0 so give_back later
    // undoes the overdraft count rather than leased_.
    if (left < 1) {
        ++overdrafts_;
        return ThreadLease(this, {1}, 0);
    }
    const std::size_t granted_streams =
        std::min(max_per_stream.size(), static_cast<std::size_t>(left));
    std::vector<int> threads(granted_streams, 1);
    int room = 0;
    for (std::size_t i = 0; i < granted_streams; ++i) room += max_per_stream[i] - 1;
    // Spare is what is left after one thread per granted stream, capped by the room the maxima
    // allow, so the round-robin loop always ends. With left 7 and {2, 2}, threads {1, 1} get spare
    // min(5, 2) = 2 and become {2, 2}, holding 4. With left 4 and {3, 1}, the second stream is
    // skipped and the result is {3, 1}.
    int spare = std::min(left - static_cast<int>(granted_streams), room);
    for (std::size_t i = 0; spare > 0; i = (i + 1) % threads.size()) {
        if (threads[i] < max_per_stream[i]) {
            ++threads[i];
            --spare;
        }
    }
    int held = 0;
    for (int t : threads) held += t;
    leased_ += held;
    return ThreadLease(this, std::move(threads), held);
}

void ThreadBudget::give_back(int threads) {
    const std::lock_guard lock(mutex_);
    // A counted lease holds at least one thread.
    if (threads == 0) {
        --overdrafts_;
    } else {
        leased_ -= threads;
    }
}

}  // namespace vantor::inference
