/*
 * Turns each camera frame into the "head" landmarks. process_frame scales the frame to the
 * configured camera width, then greys and equalises it into buffers the detector owns. The face
 * landmarker finds the first face in that image, and get_raw_data writes its points and a nose
 * point scaled by the camera size. Each detector builds its face landmarker once, either with dlib
 * from the predictor file or with a factory installed process-wide through set_landmarker_factory.
 * That factory sits in a mutex-guarded slot, so it can be set and used from different threads.
 */
#include "head_module/head_landmark_detector.hpp"

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "data_path.hpp"
#include "head_module/dlib_face_landmarker.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

// The process-wide factory, held in a function-local static so that it is created on first use,
// before any detector reads it.
struct FactorySlot {
    std::mutex mutex;
    HeadLandmarkDetector::LandmarkerFactory factory;  // guarded by mutex
};

FactorySlot& factory_slot() {
    static FactorySlot slot;
    return slot;
}

std::unique_ptr<FaceLandmarker> build_landmarker() {
    const auto path = HeadLandmarkDetector::head_model_path();
    // The factory is copied out under the lock and called only after the lock is released. A slow
    // or throwing factory therefore never holds the mutex, and a concurrent set_landmarker_factory
    // cannot swap the one in use.
    HeadLandmarkDetector::LandmarkerFactory factory;
    {
        auto& slot = factory_slot();
        std::lock_guard lock(slot.mutex);
        factory = slot.factory;
    }
    // An empty factory means the dlib landmarker.
    if (!factory) {
        // Checked here, before dlib sees the path, so the message is the system's own.
        if (!std::filesystem::is_regular_file(path)) {
            throw FileNotFoundError(std::vector<std::string>{"Missing data file: ", path.string()});
        }
        return std::make_unique<DlibFaceLandmarker>(path);
    }
    // A null landmarker is reported here as the factory's failure, before the constructor would
    // reject it with a less specific message.
    auto landmarker = factory(path);
    if (!landmarker) throw RuntimeError("The face landmarker factory gave nothing");
    return landmarker;
}

}  // namespace

std::filesystem::path HeadLandmarkDetector::head_model_path() {
    return data_path() / "ml_models" / "head" / "shape_predictor_68_face_landmarks.dat";
}

void HeadLandmarkDetector::set_landmarker_factory(LandmarkerFactory factory) {
    auto& slot = factory_slot();
    std::lock_guard lock(slot.mutex);
    slot.factory = std::move(factory);
}

// Delegates, so both constructors share the settings reads and the null check. The landmarker is
// built first, so a missing model file is reported before a bad camera setting.
HeadLandmarkDetector::HeadLandmarkDetector() : HeadLandmarkDetector(build_landmarker()) {}

HeadLandmarkDetector::HeadLandmarkDetector(std::unique_ptr<FaceLandmarker> landmarker)
    : landmarker_(std::move(landmarker)),
      // A zero size would fail the resize or make the nose point infinite.
      cam_w_(settings::whole_number("general/camera/camera_w", 1)),
      cam_h_(settings::whole_number("general/camera/camera_h", 1)),
      // One equaliser, reused: its result does not depend on earlier frames.
      clahe_(cv::createCLAHE(2.0, cv::Size(8, 8))) {
    if (!landmarker_) throw ValueError("The head landmark detector needs a face landmarker");
}

const cv::Mat& HeadLandmarkDetector::process_frame(const cv::Mat& frame_image) {
    if (frame_image.empty()) return no_pixels_;
    if (frame_image.type() != CV_8UC3) {
        throw ValueError("The head landmark detector needs an 8-bit 3-channel BGR frame");
    }
    // Example: camera_w 640 and a 1280x720 frame give factor 0.5 and height 360. A 1920x1081 frame
    // gives 360.33, truncated to 360.
    const double factor = static_cast<double>(cam_w_) / frame_image.cols;
    // Truncated toward zero; finite, since both sizes are positive ints.
    const double height = std::trunc(frame_image.rows * factor);
    // A very wide frame can truncate to no rows: camera_w 1 and a 1000x500 frame give 0.5, so 0. A
    // very tall, narrow frame can exceed int.
    if (height < 1 || height > std::numeric_limits<int>::max()) return no_pixels_;
    const cv::Size size(cam_w_, static_cast<int>(height));
    // A frame of the configured size is used as it is: resizing would only copy it.
    const bool scale = frame_image.size() != size;
    if (scale) cv::resize(frame_image, scaled_, size, 0, 0, cv::INTER_AREA);
    // scaled_ is read only when it was written for this frame; otherwise it may still hold an
    // earlier frame.
    cv::cvtColor(scale ? scaled_ : frame_image, grey_, cv::COLOR_BGR2GRAY);
    // Writes into equalised_, which is handed out by reference, so the next call overwrites what
    // the caller holds.
    clahe_->apply(grey_, equalised_);
    return equalised_;
}

void HeadLandmarkDetector::get_raw_data(RawData& raw_data, const cv::Mat& image) {
    const cv::Mat& grey = process_frame(image);
    if (grey.empty()) return;
    // Only the first face is used. Without a face the function returns before writing anything, so
    // the frame adds neither points nor a nose point.
    const auto points = landmarker_->find_first_face(grey);
    if (!points) return;
    // Keys are the point indices as decimal strings, "0" upward, in the landmarker's order.
    for (std::size_t i = 0; i < points->size(); ++i) {
        const cv::Point& p = (*points)[i];
        raw_data.add_landmark(
            "head", std::to_string(i),
            std::vector<double>{static_cast<double>(p.x), static_cast<double>(p.y)});
    }
    add_normalized_nose_point(raw_data, *points);
}

void HeadLandmarkDetector::add_normalized_nose_point(RawData& raw_data,
                                                     const FacePoints& points) const {
    const cv::Point& nose = points[33];
    // Divided by the configured camera size, not the scaled frame's. With a 640x480 camera and a
    // 1280x720 frame scaled to 640x360, a nose at (320, 180) gives (0.5, 0.375).
    raw_data.add_landmark("head", "nose_point",
                          std::vector<double>{static_cast<double>(nose.x) / cam_w_,
                                              static_cast<double>(nose.y) / cam_h_});
}

}  // namespace vantor
