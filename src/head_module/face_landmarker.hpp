#pragma once
// The face model behind the head landmark detector: finds the first face in a grey image and
// fits the 68 points of the face model to it. The real one is dlib's (dlib_face_landmarker);
// tests put a scripted one in its place.

#include <array>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>
#include <optional>

namespace vantor {

// The 68 points in the face model's numbering, in pixels of the image they were fitted on.
using FacePoints = std::array<cv::Point, 68>;

class FaceLandmarker {
  public:
    virtual ~FaceLandmarker() = default;
    FaceLandmarker(const FaceLandmarker&) = delete;
    FaceLandmarker& operator=(const FaceLandmarker&) = delete;

    // `grey`: an 8-bit one-channel image, read only. The points of the first face the detector
    // reports (the others are ignored), or no value when it finds none.
    virtual std::optional<FacePoints> find_first_face(const cv::Mat& grey) = 0;

  protected:
    FaceLandmarker() = default;
};

}  // namespace vantor
