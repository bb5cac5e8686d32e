/*
 * Turns face regions of a frame into inputs of a single-image network and queues one inference
 * request per region. The constructor records the first image input's name and shape, which
 * preprocess and start_async then use for every region.
 */
#include "eye_module/core/face_crop_module.hpp"

#include <span>

#include "eye_module/core/gaze_steps.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye {

FaceCropModule::FaceCropModule(std::unique_ptr<inference::Network> model, std::string origin)
    : IeModule(std::move(model), std::move(origin)) {
    const inference::TensorInfo& input = first_image_input();
    input_blob_ = input.name;
    input_shape_ = input.shape;
}

std::vector<cv::Mat> FaceCropModule::preprocess(const cv::Mat& frame,
                                                const std::vector<FaceResult>& rois) const {
    std::vector<cv::Mat> inputs;
    inputs.reserve(rois.size());
    for (const FaceResult& roi : rois) {
        // Each region becomes one resized copy at the network's input size, and the outputs line
        // up with rois by index.
        inputs.push_back(resize_input(roi_view(frame, roi), input_shape_));
    }
    return inputs;
}

bool FaceCropModule::enqueue(const cv::Mat& input) {
    const std::vector<float> values = to_floats(input);
    // A one-element array of spans, for the network's single input; it views values, which lives
    // until enqueue_values returns.
    const std::span<const float> inputs[] = {values};
    return enqueue_values(inputs);
}

void FaceCropModule::start_async(const cv::Mat& frame, const std::vector<FaceResult>& rois) {
    // Every region is prepared before the first request starts, so a bad one starts none.
    std::vector<std::vector<float>> inputs;
    inputs.reserve(rois.size());
    for (const FaceResult& roi : rois) {
        inputs.push_back(region_input_values(frame, roi, input_shape_));
    }
    for (const std::vector<float>& values : inputs) {
        const std::span<const float> request[] = {values};
        // request only views values, which stays alive because inputs is held until the loop ends.
        enqueue_values(request);
    }
}

}  // namespace vantor::eye
