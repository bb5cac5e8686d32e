#include "eye_module/core/head_pos_estimator.hpp"

#include "core/errors.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye {

HeadPosEstimator::HeadPosEstimator(std::unique_ptr<inference::Network> model, std::string origin)
    : IeModule(std::move(model), std::move(origin)) {
    const inference::TensorInfo& input = first_image_input();
    const inference::Network& net = network();
    for (const char* name : {"angle_y_fc", "angle_p_fc", "angle_r_fc"}) {
        size_t index = 0;
        try {
            index = net.output_index(name);
        } catch (const KeyError&) {
            throw ValueError(std::vector<std::string>{
                IeModule::origin(), ": the network has no output ", name,
                " (a head-pose network gives angle_y_fc, angle_p_fc and angle_r_fc)"});
        }
        const inference::TensorInfo& output = net.outputs()[index];
        if (output.element_count() != 1) {
            reject_tensor(output, std::string("must hold one value, the angle ") + name);
        }
    }
    input_blob_ = input.name;
    input_shape_ = input.shape;
}

std::vector<cv::Mat> HeadPosEstimator::preprocess(const cv::Mat& frame,
                                                  const std::vector<FaceResult>& rois) const {
    // Each region is read in place and copied once, into the network's input size.
    std::vector<cv::Mat> inputs;
    inputs.reserve(rois.size());
    for (const FaceResult& roi : rois) {
        inputs.push_back(resize_input(roi_view(frame, roi), input_shape_));
    }
    return inputs;
}

bool HeadPosEstimator::enqueue(const cv::Mat& input) {
    InputMap map;
    map.emplace(input_blob_, to_floats(input));
    return IeModule::enqueue(map);
}

void HeadPosEstimator::start_async(const cv::Mat& frame, const std::vector<FaceResult>& rois) {
    for (const cv::Mat& input : preprocess(frame, rois)) enqueue(input);
}

HeadResult HeadPosEstimator::get_head_position() {
    wait();  // what get_outputs gives, read in place
    const std::vector<OutputMap>& outputs = IeModule::outputs();
    if (outputs.empty()) {
        throw RuntimeError("The head-pose estimator has no finished request to read angles from");
    }
    return HeadResult(outputs.front());
}

}  // namespace vantor::eye
