#pragma once
// A camera for the whole program that plays a recorded clip at the pace of the frame loop, not
// of a clock. The camera's grabbing thread reads without pause and keeps only the newest frame
// (tools/camera.hpp), so a capture that handed out frames on a timer would lose some whenever
// the loop is slower than the timer, and which ones would depend on the machine's load. Here
// the loop's driver asks for each frame just before VantorAPI::run(), and the capture hands out
// the next frame only then, once the frame before has been taken: the same frames reach the
// system, in order, on a fast machine and on a loaded one.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>
#include <utility>
#include <vector>

namespace vantor::testing {

// The frames the frame loop has asked for, shared by the loop's driver and one capture.
class FramePacer {
  public:
    // `ahead`: frames the capture may hand out before the loop asks for them. 0: one frame per
    // ask, none dropped. 1: the next frame is made while the loop works on the one before, as a
    // live camera's is (the camera then drops a frame whenever it has two ready at one read).
    explicit FramePacer(long ahead = 0) : ahead_(ahead) {}

    // Before each VantorAPI::run() that is to take a new frame.
    void ask() {
        change([this] { ++asked_; });
    }
    // From now on reads go on without asks, so that stopping never waits on a paced read.
    void stop_pacing() {
        change([this] { paced_ = false; });
    }
    // The device was released: a waiting read gives up, and so does every later one.
    void release() {
        change([this] { released_ = true; });
    }

    // For the capture: waits until frame `n` (1: the loop's first) may go out; false once
    // released.
    bool wait_turn(long n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return released_ || !paced_ || n <= asked_ + ahead_; });
        return !released_;
    }
    // For the capture: waits until the device is released.
    void wait_released() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_; });
    }

  private:
    template <class Change>
    void change(Change apply) {
        {
            std::lock_guard lock(mutex_);
            apply();
        }
        changed_.notify_all();
    }

    const long ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    long asked_ = 0;         // guarded by mutex_
    bool paced_ = true;      // guarded by mutex_
    bool released_ = false;  // guarded by mutex_
};

// The clip as a capture. The first read, which only proves the device, gives the first frame
// without using it up; after that the frames go out one by one as the pacer lets them. Past the
// last frame the clip starts again (`loop`) or, like a camera that stalls, delivers nothing
// until the device is released. Each read copies its frame, as a device's buffer is copied out.
class PacedClip : public cv::VideoCapture {
  public:
    PacedClip(std::vector<cv::Mat> frames, std::shared_ptr<FramePacer> pacer, bool loop)
        : frames_(std::move(frames)), pacer_(std::move(pacer)), loop_(loop) {}

    bool read(cv::OutputArray image) override {
        if (frames_.empty()) return false;
        if (!proved_) {
            proved_ = true;
            frames_.front().copyTo(image);
            return true;
        }
        if (!pacer_->wait_turn(static_cast<long>(next_) + 1)) return false;
        if (next_ >= frames_.size() && !loop_) {
            pacer_->wait_released();
            return false;
        }
        frames_[next_ % frames_.size()].copyTo(image);
        ++next_;
        return true;
    }
    void release() override { pacer_->release(); }
    bool isOpened() const override { return !frames_.empty(); }
    bool set(int, double) override { return true; }

  private:
    const std::vector<cv::Mat> frames_;
    std::shared_ptr<FramePacer> pacer_;
    const bool loop_;
    // read() only: on the camera's constructor, then on its grabbing thread.
    bool proved_ = false;
    std::size_t next_ = 0;  // the loop's next frame
};

}  // namespace vantor::testing
