#include "eye_module/core/landmarks_detector.hpp"

#include "core/errors.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye {

LandmarksDetector::LandmarksDetector(std::unique_ptr<inference::Network> model, std::string origin)
    : IeModule(std::move(model), std::move(origin)) {
    const inference::TensorInfo& input = first_image_input();
    const inference::TensorInfo& output = first_output();
    const size_t count = output.element_count();
    if (count % 2 != 0 || count < 10) {
        reject_tensor(output, "must hold (x, y) pairs, at least five of them");
    }
    input_blob_ = input.name;
    output_blob_ = output.name;
    input_shape_ = input.shape;
}

std::vector<cv::Mat> LandmarksDetector::preprocess(const cv::Mat& frame,
                                                   const std::vector<FaceResult>& rois) const {
    // Each region is read in place and copied once, into the network's input size.
    std::vector<cv::Mat> inputs;
    inputs.reserve(rois.size());
    for (const FaceResult& roi : rois) {
        inputs.push_back(resize_input(roi_view(frame, roi), input_shape_));
    }
    return inputs;
}

bool LandmarksDetector::enqueue(const cv::Mat& input) {
    InputMap map;
    map.emplace(input_blob_, to_floats(input));
    return IeModule::enqueue(map);
}

void LandmarksDetector::start_async(const cv::Mat& frame, const std::vector<FaceResult>& rois) {
    for (const cv::Mat& input : preprocess(frame, rois)) enqueue(input);
}

std::vector<LandMarkResult> LandmarksDetector::get_landmarks() {
    wait();  // what get_outputs gives, read in place
    std::vector<LandMarkResult> records;
    records.reserve(outputs().size());
    for (const OutputMap& output : outputs()) {
        records.push_back(LandMarkResult::from_values(output.at(output_blob_).values));
    }
    return records;
}

}  // namespace vantor::eye
