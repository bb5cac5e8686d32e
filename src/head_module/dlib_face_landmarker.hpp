#pragma once
// dlib's frontal face detector and 68-point shape predictor. Every dlib include stays in the
// source file, which is compiled optimised and without the sanitizers in every build tree.

#include <filesystem>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>
#include <optional>

#include "head_module/face_landmarker.hpp"

namespace vantor {

class DlibFaceLandmarker : public FaceLandmarker {
  public:
    // Loads the predictor from `predictor_file`, which the caller has checked to exist. A file
    // dlib cannot read is a RuntimeError naming it, with dlib's error nested.
    explicit DlibFaceLandmarker(const std::filesystem::path& predictor_file);
    ~DlibFaceLandmarker() override;

    std::optional<FacePoints> find_first_face(const cv::Mat& grey) override;

    // The two steps of find_first_face, for measuring them apart. Both take an 8-bit
    // one-channel image (ValueError otherwise) and view it in place, without a copy.
    // The first rectangle the detector reports, with no upsampling; no value without a face.
    std::optional<cv::Rect> detect_first_face(const cv::Mat& grey) const;
    FacePoints fit(const cv::Mat& grey, const cv::Rect& face) const;

  private:
    struct Models;
    std::unique_ptr<Models> models_;
};

}  // namespace vantor
