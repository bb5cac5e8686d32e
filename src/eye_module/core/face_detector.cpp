#include "eye_module/core/face_detector.hpp"

#include <cmath>

#include "core/errors.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye {

FaceDetector::FaceDetector(std::unique_ptr<inference::Network> model, double confidence_threshold,
                           double roi_scale_factor, std::string origin)
    : IeModule(std::move(model), std::move(origin)),
      confidence_threshold_(confidence_threshold),
      roi_scale_factor_(roi_scale_factor) {
    const inference::TensorInfo& input = first_image_input();
    const inference::TensorInfo& output = first_output();
    if (output.shape.size() != 4 || output.shape[0] < 1 || output.shape[1] < 1 ||
        output.shape[3] != static_cast<int>(FaceResult::kRowLength)) {
        reject_tensor(output, "must hold detection rows of seven values (batch, 1, rows, 7)");
    }
    input_blob_ = input.name;
    output_blob_ = output.name;
    input_shape_ = input.shape;
    output_shape_ = output.shape;
}

cv::Mat FaceDetector::preprocess(const cv::Mat& frame) const {
    return resize_input(frame, input_shape_);
}

bool FaceDetector::enqueue(const cv::Mat& input) {
    InputMap map;
    map.emplace(input_blob_, to_floats(input));
    return IeModule::enqueue(map);
}

void FaceDetector::start_async(const cv::Mat& frame) { enqueue(preprocess(frame)); }

std::vector<FaceResult> FaceDetector::get_roi_proposals(const cv::Mat& frame) {
    wait();  // what get_outputs gives, read in place
    const std::vector<OutputMap>& outputs = IeModule::outputs();
    if (outputs.empty()) {
        throw RuntimeError("The face detector has no finished request to read faces from");
    }
    if (frame.dims < 2) throw ValueError("The face detector needs a frame with rows and columns");
    const int width = frame.size[frame.dims - 1];
    const int height = frame.size[frame.dims - 2];
    const std::vector<float>& values = outputs.front().at(output_blob_).values;
    // The rows of batch entry 0, class slot 0; never past what the request gave.
    const size_t rows =
        std::min(static_cast<size_t>(output_shape_[2]), values.size() / FaceResult::kRowLength);
    std::vector<FaceResult> faces;
    for (size_t r = 0; r < rows; ++r) {
        const std::span<const float> row(values.data() + r * FaceResult::kRowLength,
                                         FaceResult::kRowLength);
        FaceResult face(row);
        bool finite = std::isfinite(face.confidence);
        for (int i = 0; i < 2; ++i) {
            finite = finite && std::isfinite(face.position[i]) && std::isfinite(face.size[i]);
        }
        if (!finite || static_cast<double>(face.confidence) < confidence_threshold_) break;
        face.resize_roi(width, height);
        face.rescale_roi(roi_scale_factor_);
        face.clip(width, height);
        faces.push_back(face);
    }
    return faces;
}

}  // namespace vantor::eye
