/*
 * Wraps the face-detection network in IeModule's request queue. The constructor checks that the
 * first output is four-dimensional with rows of seven values, keeps the input and output names and
 * shapes, and builds a FaceDetectionStep on the same network. start_async uses that step to turn a
 * planar frame into input values and queues them. get_roi_proposals then waits and hands the first
 * finished request's rows to the step's record, so it must follow start_async with the same frame.
 */
#include "eye_module/core/face_detector.hpp"

#include <span>

#include "core/errors.hpp"
#include "eye_module/core/gaze_steps.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye {

FaceDetector::FaceDetector(std::unique_ptr<inference::Network> model, double confidence_threshold,
                           double roi_scale_factor, std::string origin)
    : IeModule(std::move(model), std::move(origin)),
      confidence_threshold_(confidence_threshold),
      roi_scale_factor_(roi_scale_factor) {
    const inference::TensorInfo& input = first_image_input();
    const inference::TensorInfo& output = first_output();
    // The last axis must equal FaceResult::kRowLength. For example, (1, 1, 200, 7) passes, while
    // (1, 200, 7) fails on its axis count.
    if (output.shape.size() != 4 || output.shape[0] < 1 || output.shape[1] < 1 ||
        output.shape[3] != static_cast<int>(FaceResult::kRowLength)) {
        reject_tensor(output, "must hold detection rows of seven values (batch, 1, rows, 7)");
    }
    input_blob_ = input.name;
    output_blob_ = output.name;
    input_shape_ = input.shape;
    output_shape_ = output.shape;
    // Built only after the checks above pass; step_ is optional so it can be set here in the body
    // instead of the initializer list.
    step_.emplace(network(), confidence_threshold_, roi_scale_factor_);
}

cv::Mat FaceDetector::preprocess(const cv::Mat& frame) const {
    return resize_input(frame, input_shape_);
}

bool FaceDetector::enqueue(const cv::Mat& input) {
    // Unlike start_async, the Mat is taken as already sized for the network, as preprocess gives
    // it, and is only turned into values.
    const std::vector<float> values = to_floats(input);
    const std::span<const float> inputs[] = {values};
    return enqueue_values(inputs);
}

void FaceDetector::start_async(const cv::Mat& frame) {
    const std::vector<float> values = step_->input_values(frame);
    const std::span<const float> inputs[] = {values};
    enqueue_values(inputs);
}

std::vector<FaceResult> FaceDetector::get_roi_proposals(const cv::Mat& frame) {
    wait();  // what get_outputs gives, read in place
    const std::vector<OutputMap>& outputs = IeModule::outputs();
    // The list is empty when no request has finished since the last clear. Only the first
    // request's rows are read, so frames queued after the first one are not looked at here.
    if (outputs.empty()) {
        throw RuntimeError("The face detector has no finished request to read faces from");
    }
    return step_->record(outputs.front().at(output_blob_).values, frame);
}

}  // namespace vantor::eye
