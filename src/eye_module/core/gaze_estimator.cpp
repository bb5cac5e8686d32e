/*
 * Wraps the gaze network in IeModule's request queue. The constructor looks up the two eye inputs,
 * the head-pose input and the gaze output by name, turns a missing name (KeyError) into a
 * ValueError naming the origin, and checks element counts before building a GazeStep. Both enqueue
 * paths go through enqueue_eyes, where the step places the three value spans in the network's
 * input order. start_async first checks the pose count, then resizes and flattens each eye image.
 * get_gaze_vector returns every finished request's outputs.
 */
#include "eye_module/core/gaze_estimator.hpp"

#include "core/errors.hpp"
#include "eye_module/core/gaze_steps.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye {

GazeEstimator::GazeEstimator(std::unique_ptr<inference::Network> model, std::string origin)
    : IeModule(std::move(model), std::move(origin)) {
    const inference::Network& net = network();
    auto input_named = [&](const char* name) -> const inference::TensorInfo& {
        try {
            return net.inputs()[net.input_index(name)];
        } catch (const KeyError&) {
            throw ValueError(
                std::vector<std::string>{IeModule::origin(), ": the network has no input ", name});
        }
    };
    // 3 x 60 x 60 = 10800 values per eye; any shape with that count passes, such as (1, 3, 60, 60)
    // or (3, 60, 60).
    const size_t eye_values = 3u * kEyeSide * kEyeSide;
    for (const char* name : {kLeftEyeInput, kRightEyeInput}) {
        const inference::TensorInfo& eye = input_named(name);
        if (eye.element_count() != eye_values) {
            reject_tensor(eye, "must take one eye image of 3 x 60 x 60 values");
        }
    }
    const inference::TensorInfo& angles = input_named(kHeadPoseInput);
    if (angles.element_count() != 3) reject_tensor(angles, "must take three head-pose angles");
    size_t gaze = 0;
    try {
        gaze = net.output_index(kGazeOutput);
    } catch (const KeyError&) {
        throw ValueError(std::vector<std::string>{IeModule::origin(),
                                                  ": the network has no output ", kGazeOutput});
    }
    // At least three, not exactly three: the step keeps only the first three values of the gaze
    // output.
    if (net.outputs()[gaze].element_count() < 3) {
        reject_tensor(net.outputs()[gaze], "must hold a gaze vector of three values");
    }
    step_.emplace(network());
}

bool GazeEstimator::enqueue(std::span<const float> head_pose, const cv::Mat& right_eye,
                            const cv::Mat& left_eye) {
    return enqueue_eyes(head_pose, to_floats(right_eye), to_floats(left_eye));
}

bool GazeEstimator::enqueue_eyes(std::span<const float> head_pose, std::span<const float> right_eye,
                                 std::span<const float> left_eye) {
    return enqueue_values(step_->inputs(head_pose, right_eye, left_eye));
}

cv::Mat GazeEstimator::prepare_eye(const cv::Mat& eye_image) {
    // Resizing first means the planar image is always 60 x 60, whatever the input size; the
    // reshape then drops the batch axis.
    const cv::Mat planar = to_planar(resized_eye(eye_image, kEyeSide));
    // Without the batch axis: (3, 60, 60).
    const int sizes[] = {3, kEyeSide, kEyeSide};
    return planar.reshape(1, 3, sizes);
}

void GazeEstimator::start_async(std::span<const float> head_position,
                                const cv::Mat& right_eye_image, const cv::Mat& left_eye_image) {
    check_head_pose(head_position);
    // Right before left, matching enqueue_eyes' argument order; the step places each span by its
    // input index, not by position.
    const std::vector<float> right = eye_input_values(right_eye_image, kEyeSide);
    const std::vector<float> left = eye_input_values(left_eye_image, kEyeSide);
    enqueue_eyes(head_position, right, left);
}

std::vector<OutputMap> GazeEstimator::get_gaze_vector() { return get_outputs(); }

}  // namespace vantor::eye
