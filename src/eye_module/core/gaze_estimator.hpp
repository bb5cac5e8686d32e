#pragma once
// The gaze network of the gaze pipeline: two eye images and the head's three angles in, the
// gaze vector out. The eye images may have any size; both are brought to 60 x 60 here.

#include <memory>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "eye_module/core/gaze_steps.hpp"
#include "eye_module/utils/ie_module.hpp"

namespace vantor::eye {

// Takes the head's three angles and two eye images, gives the gaze vector.
class GazeEstimator : public IeModule {
  public:
    static constexpr int kEyeSide = 60;
    static constexpr const char* kLeftEyeInput = "left_eye_image";
    static constexpr const char* kRightEyeInput = "right_eye_image";
    static constexpr const char* kHeadPoseInput = "head_pose_angles";
    static constexpr const char* kGazeOutput = "gaze_vector";

    // The network must take "left_eye_image" and "right_eye_image" of 3 x 60 x 60 values and
    // "head_pose_angles" of three, and give "gaze_vector" of at least three values; ValueError
    // naming `origin` and the tensor otherwise.
    explicit GazeEstimator(std::unique_ptr<inference::Network> model, std::string origin = {});

    // The three inputs by name: the head pose as its three values, each eye planar (3, 60, 60).
    using IeModule::enqueue;
    bool enqueue(std::span<const float> head_pose, const cv::Mat& right_eye,
                 const cv::Mat& left_eye);
    // `head_position`: yaw, pitch, roll in storage order (ValueError for another count); each eye
    // image: 8-bit, rows x columns x 3, not empty (ValueError otherwise), resized to 60 x 60 with
    // area interpolation and made planar. Head pose, right eye, left eye, as in enqueue.
    void start_async(std::span<const float> head_position, const cv::Mat& right_eye_image,
                     const cv::Mat& left_eye_image);
    // The output maps of the started requests, one per request ("gaze_vector" in each).
    std::vector<OutputMap> get_gaze_vector();

    // An eye image as the network takes it: resized to 60 x 60 (area) and planar (3, 60, 60).
    static cv::Mat prepare_eye(const cv::Mat& eye_image);

    // The step on this network, without the queue: angles and eye images -> gaze vector.
    GazeStep& step() { return *step_; }

  private:
    // The three inputs as values, each eye planar (3, 60, 60), put in the network's order.
    bool enqueue_eyes(std::span<const float> head_pose, std::span<const float> right_eye,
                      std::span<const float> left_eye);

    std::optional<GazeStep> step_;
};

}  // namespace vantor::eye
