#pragma once
// Finds the face in each camera frame and writes its 68 face-model points ("0" to "67", whole
// pixels of the frame scaled to the configured camera width) and "nose_point" (point 33 over
// the configured camera size) under the body part "head".

#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <opencv2/imgproc.hpp>

#include "core/module.hpp"
#include "head_module/face_landmarker.hpp"

namespace vantor {

class HeadLandmarkDetector : public LandmarkDetector {
  public:
    // Builds the face model from the predictor file it is given.
    using LandmarkerFactory =
        std::function<std::unique_ptr<FaceLandmarker>(const std::filesystem::path& predictor)>;

    // data_path()/ml_models/head/shape_predictor_68_face_landmarks.dat.
    static std::filesystem::path head_model_path();

    // Replaces how new detectors build their face model (an empty factory restores dlib's).
    // Detectors built earlier keep theirs. For tests of the code above the detector.
    static void set_landmarker_factory(LandmarkerFactory factory);

    // Builds the face model from head_model_path() (FileNotFoundError "Missing data file: "
    // and the path when there is no such file), then reads "general/camera/camera_w" and
    // "general/camera/camera_h", each a whole number of at least 1 (ValueError naming the key).
    HeadLandmarkDetector();
    // Uses `landmarker` as the face model; reads the camera sizes as above.
    explicit HeadLandmarkDetector(std::unique_ptr<FaceLandmarker> landmarker);

    // `image`: the mirrored camera frame, 8-bit BGR (anything else is a ValueError), left
    // unchanged. An empty frame, one that scales to no rows, or one without a face adds nothing.
    void get_raw_data(RawData& raw_data, const cv::Mat& image) override;

    // The frame scaled to the configured width (its own aspect ratio, the height truncated),
    // in grey and equalised. The result is a buffer of this detector, valid until the next call;
    // empty when the frame is empty or scales to no rows.
    const cv::Mat& process_frame(const cv::Mat& frame_image);

    int camera_width() const { return cam_w_; }
    int camera_height() const { return cam_h_; }

  private:
    void add_normalized_nose_point(RawData& raw_data, const FacePoints& points) const;

    std::unique_ptr<FaceLandmarker> landmarker_;
    int cam_w_;
    int cam_h_;
    // Buffers reused from frame to frame, so a steady stream allocates nothing; the detector is
    // used by one thread at a time.
    cv::Mat scaled_;
    cv::Mat grey_;
    cv::Mat equalised_;
    cv::Ptr<cv::CLAHE> clahe_;
    // What process_frame answers for a frame without pixels; always empty.
    const cv::Mat no_pixels_;
};

}  // namespace vantor
