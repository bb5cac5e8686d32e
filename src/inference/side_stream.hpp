#pragma once
// A thread of its own for one stream of networks: the frame's thread hands it a job, goes on
// with its own networks, then waits for the job. One job at a time; the job's exception is
// rethrown by wait(). The thread lives as long as the object.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vantor::inference {

class SideStream {
  public:
    SideStream();
    // Waits for a running job (its error is dropped), then joins the thread.
    ~SideStream();
    SideStream(const SideStream&) = delete;
    SideStream& operator=(const SideStream&) = delete;

    // Runs `job` on the stream's thread. Whatever the job reads must stay unchanged until
    // wait() returns. RuntimeError when a job was started and not waited for.
    void start(std::function<void()> job);
    // Blocks until the started job is done; rethrows its exception. Returns at once when no job
    // was started.
    void wait();

  private:
    void loop() noexcept;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;  // guarded by mutex_, as are the three below
    bool busy_ = false;          // a job was started and not waited for
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace vantor::inference
