// The camera on real OpenCV captures of a small MJPG file that the tests write themselves,
// paced by a wrapper so that the grabbing thread's progress is under the test's control.
#include "tools/camera.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <random>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "support/settings_override.hpp"
#include "support/temp_data.hpp"

namespace vantor::camera_test {
namespace {

using namespace std::chrono_literals;

constexpr int kW = 64;
constexpr int kH = 48;

int level_of(int index) { return 20 + 20 * index; }

// A video whose frame i has a red block in its top-left corner and the grey level of i in its
// bottom half.
std::filesystem::path write_video(const std::filesystem::path& dir, int frames) {
    const auto file = dir / "frames.avi";
    cv::VideoWriter writer(file.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30,
                           cv::Size(kW, kH));
    if (!writer.isOpened()) return {};
    for (int i = 0; i < frames; ++i) {
        cv::Mat frame(kH, kW, CV_8UC3, cv::Scalar(0, 0, 0));
        frame(cv::Rect(0, 0, 16, 16)).setTo(cv::Scalar(0, 0, 255));
        frame(cv::Rect(0, kH / 2, kW, kH / 2)).setTo(cv::Scalar::all(level_of(i)));
        writer.write(frame);
    }
    return file;
}

int index_of(const cv::Mat& frame) {
    const int grey = frame.at<cv::Vec3b>(kH * 3 / 4, kW / 2)[1];
    return static_cast<int>(std::lround((grey - 20) / 20.0));
}

bool red_at(const cv::Mat& frame, int x, int y) {
    const auto p = frame.at<cv::Vec3b>(y, x);
    return p[2] > 200 && p[1] < 60 && p[0] < 60;
}

// Wraps a file capture: each read waits for a permit from the test, reads fail after
// `fail_after` frames, and release() cuts short a waiting read, as a device release does.
class PacedCapture : public cv::VideoCapture {
  public:
    PacedCapture(const std::string& file, int fail_after)
        : file_(file, cv::CAP_ANY), fail_after_(fail_after) {}

    bool read(cv::OutputArray image) override {
        std::unique_lock lock(mutex_);
        ++waiting_reads_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return permits_ > 0 || released_ || free_run_; });
        if (released_) return false;
        if (free_run_) {
            lock.unlock();
            std::this_thread::sleep_for(2ms);  // a device delivering about 500 frames a second
            cv::Mat(kH, kW, CV_8UC3, cv::Scalar::all(7)).copyTo(image);
            return true;
        }
        --permits_;
        if (frames_read_ >= fail_after_) return false;
        ++frames_read_;
        return file_.read(image);
    }
    void release() override {
        std::lock_guard lock(mutex_);
        released_ = true;
        ++releases_;
        file_.release();
        changed_.notify_all();
    }
    bool isOpened() const override { return file_.isOpened(); }
    bool set(int prop, double value) override {
        std::lock_guard lock(mutex_);
        requests_.emplace_back(prop, value);
        return false;
    }

    // From now on every read delivers a frame at once, like a live device.
    void free_run() {
        std::lock_guard lock(mutex_);
        free_run_ = true;
        changed_.notify_all();
    }
    void permit(int n) {
        std::lock_guard lock(mutex_);
        permits_ += n;
        changed_.notify_all();
    }
    // Waits until `n` reads have started; read n+1 starting means frame n was stored.
    bool wait_reads_started(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return waiting_reads_ >= n; });
    }
    int reads_started() {
        std::lock_guard lock(mutex_);
        return waiting_reads_;
    }
    int releases() {
        std::lock_guard lock(mutex_);
        return releases_;
    }
    std::vector<std::pair<int, double>> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    cv::VideoCapture file_;
    int fail_after_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int permits_ = 0;
    int waiting_reads_ = 0;
    int frames_read_ = 0;
    int releases_ = 0;
    bool released_ = false;
    bool free_run_ = false;
    std::vector<std::pair<int, double>> requests_;
};

class CameraThreaded : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::override_setting(data_, "general/camera/camera_nr", 3);
        testing::override_setting(data_, "general/camera/camera_w", 320);
        testing::override_setting(data_, "general/camera/camera_h", 240);
        video_ = write_video(data_.path(), 10);
        if (video_.empty()) GTEST_SKIP() << "OpenCV cannot write MJPG .avi files here";
    }

    // A camera on a paced capture; the constructor's read is permitted up front.
    std::unique_ptr<Camera> paced_camera(int fail_after = 1000) {
        auto capture = std::make_unique<PacedCapture>(video_.string(), fail_after);
        capture_ = capture.get();
        capture_->permit(1);
        return std::make_unique<Camera>([&, c = capture.release()](int nr) mutable {
            opened_index_ = nr;
            return std::unique_ptr<cv::VideoCapture>(c);
        });
    }

    testing::TempDataDir data_;
    std::filesystem::path video_;
    PacedCapture* capture_ = nullptr;
    int opened_index_ = -1;
};

TEST_F(CameraThreaded, OpensTheConfiguredIndexRequestsTheSizeAndMirrors) {
    auto camera = paced_camera();
    EXPECT_EQ(opened_index_, 3);
    const auto requests = capture_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], std::make_pair(int(cv::CAP_PROP_FRAME_WIDTH), 320.0));
    EXPECT_EQ(requests[1], std::make_pair(int(cv::CAP_PROP_FRAME_HEIGHT), 240.0));

    capture_->permit(1);
    const cv::Mat frame = camera->read();
    ASSERT_EQ(frame.type(), CV_8UC3);
    ASSERT_EQ(frame.size(), cv::Size(kW, kH));
    // The constructor's frame (0) is never handed out.
    EXPECT_EQ(index_of(frame), 1);
    EXPECT_TRUE(red_at(frame, kW - 4, 4));
    EXPECT_FALSE(red_at(frame, 4, 4));
    EXPECT_GT(frame.at<cv::Vec3b>(kH - 2, 2)[1], 20);  // rows keep their order

    // A live device: close ends the loop after the read in progress and releases once more.
    // The thread's end wakes close: it never waits out its limit, nor releases under a read.
    capture_->free_run();
    camera->read();
    const auto before = std::chrono::steady_clock::now();
    camera->close();
    EXPECT_LT(std::chrono::steady_clock::now() - before, Camera::kCloseWait);
    EXPECT_EQ(capture_->releases(), 2);
}

TEST_F(CameraThreaded, ReadWaitsForANewFrameAndDropsOlderOnes) {
    auto camera = paced_camera();
    capture_->permit(1);
    cv::Mat first = camera->read();
    EXPECT_EQ(index_of(first), 1);

    auto pending = std::async(std::launch::async, [&] { return camera->read(); });
    EXPECT_EQ(pending.wait_for(100ms), std::future_status::timeout);
    capture_->permit(1);
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(index_of(pending.get()), 2);

    // Three frames arrive before the next read: only the newest is handed out. Read n is
    // frame n-1 (the constructor's read is the first); read 7 starting means frame 5 is stored.
    capture_->permit(3);
    ASSERT_TRUE(capture_->wait_reads_started(7));
    const cv::Mat newest = camera->read();
    EXPECT_EQ(index_of(newest), 5);

    // A handed-out frame is the caller's: later grabs never write into it.
    cv::Mat kept = newest;
    const cv::Mat copy = kept.clone();
    capture_->permit(2);
    ASSERT_TRUE(capture_->wait_reads_started(9));
    EXPECT_EQ(cv::norm(kept, copy, cv::NORM_INF), 0.0);
    capture_->free_run();
    camera->close();
}

TEST_F(CameraThreaded, AnEndedGrabberPassesItsErrorToEveryRead) {
    auto camera = paced_camera(/*fail_after=*/2);
    capture_->permit(10);
    // The frame stored before the failure is still handed out; after it, every read fails.
    EXPECT_EQ(index_of(camera->read()), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            camera->read();
            ADD_FAILURE() << "a frame after the grabber ended";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(describe_exception(e),
                      "Could not read the frame\ncaused by: reading frame unsuccessful");
        }
    }
    // The thread has ended already: close does not wait for it.
    const auto before = std::chrono::steady_clock::now();
    camera->close();
    EXPECT_LT(std::chrono::steady_clock::now() - before, Camera::kCloseWait);
    EXPECT_GE(capture_->releases(), 1);
    EXPECT_THROW(camera->read(), RuntimeError);
}

TEST_F(CameraThreaded, CloseCutsShortAReadThatNeverReturns) {
    auto camera = paced_camera();
    ASSERT_TRUE(capture_->wait_reads_started(2));  // the grabber waits inside a read for ever
    const auto before = std::chrono::steady_clock::now();
    camera->close();
    EXPECT_LT(std::chrono::steady_clock::now() - before, Camera::kCloseWait * 2);
    EXPECT_GE(capture_->releases(), 1);
    try {
        camera->read();
        ADD_FAILURE() << "read after close";
    } catch (const RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("closed"), std::string::npos) << e.what();
    }
    camera->close();  // a second close does nothing
}

// Forwards to a capture the test keeps, so it can be inspected after the camera is gone.
struct ForwardingCapture : cv::VideoCapture {
    explicit ForwardingCapture(std::shared_ptr<PacedCapture> c) : inner(std::move(c)) {}
    bool read(cv::OutputArray a) override { return inner->read(a); }
    void release() override { inner->release(); }
    bool set(int prop, double value) override { return inner->set(prop, value); }
    std::shared_ptr<PacedCapture> inner;
};

TEST_F(CameraThreaded, AFailedFirstReadReleasesTheDeviceAndStartsNoThread) {
    auto kept = std::make_shared<PacedCapture>(video_.string(), /*fail_after=*/0);
    kept->permit(5);
    try {
        Camera camera([kept](int) { return std::make_unique<ForwardingCapture>(kept); });
        ADD_FAILURE() << "constructed without a frame";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "Could not read the frame");
        EXPECT_EQ(describe_exception(e),
                  "Could not read the frame\ncaused by: reading frame unsuccessful");
    }
    EXPECT_EQ(kept->releases(), 1);
    // No grabbing thread goes on reading.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(kept->reads_started(), 1);
}

TEST_F(CameraThreaded, RealFileCaptureMirrorsUntilTheFileEnds) {
    auto camera = std::make_unique<Camera>(
        [&](int) { return std::make_unique<cv::VideoCapture>(video_.string(), cv::CAP_ANY); });
    bool saw_frame = false;
    bool ended = false;
    for (int i = 0; i < 20 && !ended; ++i) {
        try {
            const cv::Mat frame = camera->read();
            saw_frame = true;
            EXPECT_TRUE(red_at(frame, kW - 4, 4));
            EXPECT_FALSE(red_at(frame, 4, 4));
        } catch (const RuntimeError& e) {
            EXPECT_STREQ(e.what(), "Could not read the frame");
            ended = true;
        }
    }
    EXPECT_TRUE(saw_frame);
    EXPECT_TRUE(ended) << "the file ends like an unplugged camera";
    camera->close();
}

TEST(CameraSettings, MissingIndexFailsBeforeOpeningAndNoDeviceFailsClearly) {
    testing::TempDataDir data;
    testing::override_setting(data, "general/camera/camera_nr", nullptr);
    bool opened = false;
    try {
        Camera camera([&](int) {
            opened = true;
            return std::make_unique<cv::VideoCapture>();
        });
        ADD_FAILURE();
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "JSON path does not exist");
    }
    EXPECT_FALSE(opened);

    // A camera index with no device behind it: the real back end opens nothing.
    testing::override_setting(data, "general/camera/camera_nr", 97);
    try {
        Camera camera;
        ADD_FAILURE() << "a camera at index 97";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(describe_exception(e),
                  "Could not read the frame\ncaused by: reading frame unsuccessful");
    }
}

}  // namespace
}  // namespace vantor::camera_test
