#pragma once
// The data steps of the gaze pipeline's networks, apart from any request queue: what a network
// takes made from a planar frame, a face region or an eye image, and the record made from what
// it gives. The wrappers (FaceDetector, HeadPosEstimator, LandmarksDetector, GazeEstimator) run
// their requests with these.

#include <opencv2/core/mat.hpp>
#include <span>
#include <vector>

#include "eye_module/core/result_objs.hpp"
#include "inference/network.hpp"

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

// The four steps below each run on a network their wrapper owns and has checked (input and
// output shapes and names); a step keeps a reference to it, which stays valid when the wrapper
// deploys the network. A step's operator() runs the network once and reads the record from
// its outputs in place, with no request queue; a wrapper uses the same input and record halves
// around its queue.

// Takes a planar frame, gives its faces in frame pixels (faces_of_rows on the first output).
class FaceDetectionStep {
  public:
    FaceDetectionStep(inference::Network& network, double confidence_threshold,
                      double roi_scale_factor);

    // The planar frame (1, 3, H, W) as the network's input values.
    std::vector<float> input_values(const cv::Mat& planar) const;
    // The detection rows of a finished run -> the faces; `planar` gives width and height (its
    // last two axes; ValueError without rows and columns).
    std::vector<FaceResult> record(std::span<const float> rows, const cv::Mat& planar) const;
    std::vector<FaceResult> operator()(const cv::Mat& planar);

  private:
    inference::Network* network_;
    std::vector<int> input_shape_;
    size_t max_rows_;
    double confidence_threshold_;
    double roi_scale_factor_;
};

// Takes a planar frame and a face region, gives the region's yaw, pitch and roll.
class HeadPoseStep {
  public:
    // The network has "angle_y_fc", "angle_p_fc" and "angle_r_fc" of one value each.
    explicit HeadPoseStep(inference::Network& network);

    std::vector<float> input_values(const cv::Mat& planar, const FaceResult& region) const;
    // The outputs of a finished run, in the network's order -> the angles.
    HeadResult record(const std::vector<std::span<const float>>& outputs) const;
    HeadResult operator()(const cv::Mat& planar, const FaceResult& region);

  private:
    inference::Network* network_;
    std::vector<int> input_shape_;
    size_t yaw_index_;
    size_t pitch_index_;
    size_t roll_index_;
};

// Takes a planar frame and a face region, gives the region's landmark points (fractions of the
// region's width and height).
class LandmarkStep {
  public:
    // The network's first output holds an even number of values, at least ten.
    explicit LandmarkStep(inference::Network& network);

    std::vector<float> input_values(const cv::Mat& planar, const FaceResult& region) const;
    // The first output of a finished run -> the points.
    static LandMarkResult record(std::span<const float> points);
    LandMarkResult operator()(const cv::Mat& planar, const FaceResult& region);

  private:
    inference::Network* network_;
    std::vector<int> input_shape_;
};

// Takes the head's three angles and two eye images, gives the gaze vector (three values).
class GazeStep {
  public:
    static constexpr int kEyeSide = 60;

    // The network takes "left_eye_image", "right_eye_image" and "head_pose_angles" and gives
    // "gaze_vector" (three values or more).
    explicit GazeStep(inference::Network& network);

    // The three inputs in the network's order; each eye planar (3, 60, 60) values.
    std::vector<std::span<const float>> inputs(std::span<const float> head_pose,
                                               std::span<const float> right_eye,
                                               std::span<const float> left_eye) const;
    // `head_pose`: yaw, pitch, roll (ValueError for another count); the eye images as
    // eye_input_values takes them.
    std::vector<float> operator()(std::span<const float> head_pose, const cv::Mat& right_eye_image,
                                  const cv::Mat& left_eye_image);
    size_t gaze_index() const { return gaze_index_; }

  private:
    inference::Network* network_;
    size_t left_eye_index_;
    size_t right_eye_index_;
    size_t head_pose_index_;
    size_t gaze_index_;
};

// ValueError unless `head_pose` holds three angles.
void check_head_pose(std::span<const float> head_pose);

}  // namespace vantor::eye
