#pragma once
// The webcam: opened once, grabbed without pause on a thread of its own, each frame mirrored
// left to right; the frame loop takes the newest frame with read(). Frames it is slower than
// the camera for are dropped, never queued.

#include <chrono>
#include <functional>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <thread>

namespace vantor {

class Camera {
  public:
    // Opens the capture for a camera index. Production opens the device; tests hand in any
    // capture (a video file, a capture that fails or blocks).
    using CaptureOpener = std::function<std::unique_ptr<cv::VideoCapture>(int camera_nr)>;

    // The device and frame size asked for.
    struct Request {
        int camera_nr = 0;
        int width = 0;
        int height = 0;
    };
    // Reads "general/camera/camera_nr", "general/camera/camera_w" and "general/camera/camera_h";
    // a wrong one fails with the settings error naming its key.
    static Request configured_request();

    // Opens the camera "general/camera/camera_nr" with the platform's capture back end and
    // requests "general/camera/camera_w" x "general/camera/camera_h".
    Camera();
    // Same steps, with the capture made by `open`. Fails with "Could not read the frame" when
    // the capture delivers no first frame; then the capture is released and no thread runs.
    explicit Camera(const CaptureOpener& open);
    // Opens `request` with `open` (an empty one: the platform's capture back end).
    Camera(const CaptureOpener& open, const Request& request);
    ~Camera();

    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Waits for a frame newer than the last one handed out and returns it (8-bit BGR,
    // mirrored). The camera never writes into a frame it has handed out. Once the grabbing
    // thread has ended on an error, rethrows that error; after close() it fails too.
    // Called on the frame loop's thread only.
    cv::Mat read();
    // The same, waiting at most `timeout`: no value when no new frame came in that time.
    std::optional<cv::Mat> read_for(std::chrono::milliseconds timeout);

    // Ends the grabbing thread and releases the device. A device read that does not return
    // is cut short by releasing the device; close() never waits for ever. Idempotent.
    void close();

    // How long close() waits for the grabbing thread before it releases the device under a
    // blocked read (and again after that before it gives the thread up).
    static constexpr std::chrono::milliseconds kCloseWait{2000};

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool closed_ = false;  // frame loop's thread only
};

}  // namespace vantor
