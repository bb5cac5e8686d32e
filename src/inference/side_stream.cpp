/*
 * Runs jobs on a worker thread of its own: start() stores a job under the mutex and wakes loop(),
 * loop() runs it with the lock released and then clears job_, and wait() blocks until job_ is
 * empty and rethrows any stored error.
 */
#include "inference/side_stream.hpp"

#include <utility>

#include "core/errors.hpp"

namespace vantor::inference {

// thread_ is the last member, so the mutex, flags and condition variable already exist when loop()
// first touches them.
SideStream::SideStream() : thread_([this] { loop(); }) {}

SideStream::~SideStream() {
    try {
        wait();
    } catch (...) {
        // The owner is going away with an error of its own, or never waited: nobody reads it.
    }
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SideStream::start(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        if (busy_)
            throw RuntimeError("A side stream runs one job at a time: wait for the last one");
        job_ = std::move(job);
        busy_ = true;
    }
    changed_.notify_all();
}

void SideStream::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    busy_ = false;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void SideStream::loop() noexcept {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || job_; });
        // Stop is checked before the job, but the destructor waits for any job before setting
        // stop_, so no started job is skipped.
        if (stop_) return;
        lock.unlock();
        std::exception_ptr error;
        try {
            job_();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        // Each run overwrites error_, and wait() takes it and leaves it null.
        error_ = error;
        job_ = nullptr;
        changed_.notify_all();
    }
}

}  // namespace vantor::inference
