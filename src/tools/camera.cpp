#include "tools/camera.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <opencv2/core.hpp>
#include <thread>

#include "core/errors.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

std::unique_ptr<cv::VideoCapture> open_device(int camera_nr) {
#ifdef _WIN32
    constexpr int backend = cv::CAP_DSHOW;
#else
    constexpr int backend = cv::CAP_V4L2;
#endif
    return std::make_unique<cv::VideoCapture>(camera_nr, backend);
}

// One read from the device, mirrored into a new image. Every failure comes out as "Could not
// read the frame" with the original error as its cause.
cv::Mat grab_mirrored(cv::VideoCapture& capture) {
    try {
        cv::Mat raw;
        if (!capture.read(raw) || raw.empty()) {
            throw RuntimeError("reading frame unsuccessful");
        }
        cv::Mat mirrored;
        cv::flip(raw, mirrored, 1);
        return mirrored;
    } catch (...) {
        std::throw_with_nested(RuntimeError("Could not read the frame"));
    }
}

}  // namespace

// Shared by the camera and its grabbing thread, so that a thread given up by close() never
// outlives what it touches.
struct Camera::Shared {
    std::unique_ptr<cv::VideoCapture> capture;
    std::atomic<bool> active{true};

    std::mutex mutex;
    std::condition_variable changed;
    cv::Mat frame;              // guarded by mutex
    bool new_frame = false;     // guarded by mutex
    bool thread_ended = false;  // guarded by mutex
    std::exception_ptr error;   // guarded by mutex: why the grabbing thread ended

    void grab_loop() {
        try {
            while (active.load()) {
                cv::Mat next = grab_mirrored(*capture);
                {
                    std::lock_guard lock(mutex);
                    frame = std::move(next);
                    new_frame = true;
                }
                changed.notify_all();
            }
            capture->release();
        } catch (const std::exception& e) {
            std::cerr << "Camera grabbing thread ended: " << describe_exception(e) << std::endl;
            std::lock_guard lock(mutex);
            error = std::current_exception();
        } catch (...) {
            std::cerr << "Camera grabbing thread ended on an unknown error" << std::endl;
            std::lock_guard lock(mutex);
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex);
            thread_ended = true;
        }
        changed.notify_all();
    }

    bool wait_thread_end(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [this] { return thread_ended; });
    }
};

Camera::Request Camera::configured_request() {
    Request request;
    request.camera_nr = settings::integer("general/camera/camera_nr");
    request.width = settings::integer("general/camera/camera_w");
    request.height = settings::integer("general/camera/camera_h");
    return request;
}

Camera::Camera() : Camera(CaptureOpener(), configured_request()) {}

Camera::Camera(const CaptureOpener& open) : Camera(open, configured_request()) {}

Camera::Camera(const CaptureOpener& open, const Request& request)
    : shared_(std::make_shared<Shared>()) {
    shared_->capture = open ? open(request.camera_nr) : open_device(request.camera_nr);
    if (!shared_->capture) throw RuntimeError("Could not open the camera");
    try {
        // Requests only: the device keeps whatever size it delivers.
        shared_->capture->set(cv::CAP_PROP_FRAME_WIDTH, request.width);
        shared_->capture->set(cv::CAP_PROP_FRAME_HEIGHT, request.height);
        // Proves the device delivers frames; this frame is never handed out.
        shared_->frame = grab_mirrored(*shared_->capture);
    } catch (...) {
        shared_->capture->release();
        throw;
    }
    thread_ = std::thread([shared = shared_] { shared->grab_loop(); });
}

Camera::~Camera() { close(); }

cv::Mat Camera::read() {
    if (closed_) throw RuntimeError("Could not read the frame: the camera is closed");
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [this] { return shared_->new_frame || shared_->thread_ended; });
    if (shared_->new_frame) {
        shared_->new_frame = false;
        return std::move(shared_->frame);
    }
    if (shared_->error) std::rethrow_exception(shared_->error);
    throw RuntimeError("Could not read the frame: the camera has stopped");
}

std::optional<cv::Mat> Camera::read_for(std::chrono::milliseconds timeout) {
    if (closed_) throw RuntimeError("Could not read the frame: the camera is closed");
    {
        std::unique_lock lock(shared_->mutex);
        const bool ready = shared_->changed.wait_for(
            lock, timeout, [this] { return shared_->new_frame || shared_->thread_ended; });
        if (!ready) return std::nullopt;
    }
    return read();
}

void Camera::close() {
    if (closed_) return;
    closed_ = true;
    shared_->active.store(false);
    if (!shared_->wait_thread_end(kCloseWait)) {
        // A device read that hangs: releasing the device is the only way to make it return.
        std::cerr << "Camera grabbing thread does not stop; releasing the device under it"
                  << std::endl;
        shared_->capture->release();
        if (!shared_->wait_thread_end(kCloseWait)) {
            // It holds its own reference to what it touches, so it may finish on its own.
            std::cerr << "Camera grabbing thread still blocked; leaving it behind" << std::endl;
            thread_.detach();
            return;
        }
    }
    thread_.join();
    shared_->capture->release();
}

}  // namespace vantor
