#pragma once
// The data steps of the gaze pipeline's networks, apart from any request queue: what a network
// takes made from a planar frame, a face region or an eye image, and the record made from what
// it gives. The wrappers (FaceDetector, HeadPosEstimator, LandmarksDetector, GazeEstimator) run
// their requests with these.

#include <opencv2/core/mat.hpp>
#include <span>
#include <vector>

#include "eye_module/core/result_objs.hpp"

namespace vantor::eye {

// Takes a planar frame or crop (1, 3, h, w), gives the values of an image input of
// `input_shape` (resize_input's resampling and checks), in storage order.
std::vector<float> image_input_values(const cv::Mat& planar, const std::vector<int>& input_shape);

// Takes a planar frame and a face region, gives the values of an image input of `input_shape`
// for the region, read in place in the frame (roi_view's checks).
std::vector<float> region_input_values(const cv::Mat& planar, const FaceResult& region,
                                       const std::vector<int>& input_shape);

// Takes an eye image (8-bit, rows x columns x 3, not empty; ValueError otherwise), gives it
// resized to side x side with area interpolation, still interleaved.
cv::Mat resized_eye(const cv::Mat& eye_image, int side);

// Takes an eye image (resized_eye's checks), gives the gaze network's eye input: resized_eye,
// then planar (3, side, side) values, the samples unchanged.
std::vector<float> eye_input_values(const cv::Mat& eye_image, int side);

// Takes the face network's detection rows (seven values each, at most `max_rows` of them) and
// the frame's width and height, gives the faces in frame pixels, grown by `roi_scale_factor`
// about their centre and clipped to the frame, in row order. The scan ends at the first row
// below `confidence_threshold` or with a non-finite confidence or corner.
std::vector<FaceResult> faces_of_rows(std::span<const float> rows, size_t max_rows,
                                      double confidence_threshold, double roi_scale_factor,
                                      int width, int height);

}  // namespace vantor::eye
