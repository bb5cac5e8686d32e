/*
 * Loads a network and checks that its single input is a square RGB tensor and that its outputs
 * have the expected element counts. It then runs the network on a region cropped from a frame. The
 * constructor throws ValueError on the first mismatch, prefixed with the model file and kind. run
 * crops at the checked side and returns the letterbox padding with the outputs.
 */
#include "inference/mediapipe/region_model.hpp"

#include <string>
#include <utility>

#include "core/errors.hpp"

namespace vantor::mediapipe {

namespace {

// [[noreturn]] lets each check stop at its refusal without a return path.
[[noreturn]] void refuse_model(std::string_view refusal, std::string problem) {
    throw ValueError(std::vector<std::string>{std::string(refusal), ": ", std::move(problem)});
}

}  // namespace

int square_rgb_input_side(std::span<const inference::TensorInfo> inputs, std::string_view refusal) {
    // The checks run in order, so only the first mismatch is reported.
    if (inputs.size() != 1) {
        refuse_model(refusal, "it has " + std::to_string(inputs.size()) + " inputs, needs 1");
    }
    const std::vector<int>& shape = inputs[0].shape;
    if (shape.size() != 4) {
        refuse_model(refusal, "its input has " + std::to_string(shape.size()) +
                                  " dimensions, needs 4 (batch, height, width, channels)");
    }
    // Width must equal this height, so it is positive as well; the batch dimension is not checked.
    if (shape[1] <= 0) {
        refuse_model(refusal, "its input height " + std::to_string(shape[1]) + " is not above 0");
    }
    if (shape[2] != shape[1]) {
        refuse_model(refusal, "its input width " + std::to_string(shape[2]) +
                                  " differs from its height " + std::to_string(shape[1]));
    }
    if (shape[3] != 3) {
        refuse_model(refusal,
                     "its input channels " + std::to_string(shape[3]) + " are not 3 (RGB)");
    }
    return shape[1];
}

void check_output_sizes(std::span<const inference::TensorInfo> outputs,
                        std::span<const std::size_t> sizes, std::string_view refusal) {
    // A wrong output count is reported before any output's size is looked at.
    if (outputs.size() != sizes.size()) {
        refuse_model(refusal, "it has " + std::to_string(outputs.size()) + " outputs, needs " +
                                  std::to_string(sizes.size()));
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::size_t count = outputs[i].element_count();
        // kAnySize skips an output whose size the caller does not read, such as the pose model's
        // segmentation.
        if (sizes[i] != kAnySize && count != sizes[i]) {
            refuse_model(refusal, "its output " + std::to_string(i) + " has " +
                                      std::to_string(count) + " values, needs " +
                                      std::to_string(sizes[i]));
        }
    }
}

RegionModel::RegionModel(const std::filesystem::path& model_file,
                         const inference::NetworkOptions& options, std::string_view kind,
                         std::span<const std::size_t> output_sizes)
    : network_(inference::Network::load(model_file, options)) {
    const std::string refusal =
        "Model " + model_file.string() + " is not a " + std::string(kind) + " model";
    input_size_ = square_rgb_input_side(network_->inputs(), refusal);
    check_output_sizes(network_->outputs(), output_sizes, refusal);
}

RegionRun RegionModel::run(const cv::Mat& image, const NormalizedRect& roi, CropSampling sampling) {
    CropOptions crop;
    crop.tensor_width = crop.tensor_height = input_size_;
    // Keeping the aspect ratio is what adds the letterbox padding returned with the outputs.
    crop.keep_aspect_ratio = true;
    crop.zero_border = false;
    crop.sampling = sampling;
    const CroppedTensor tensor = crop_to_tensor(image, roi, crop);
    // The single input tensor is passed as a one-element list of inputs. tensor must outlive
    // network_->run, which it does within this statement.
    const std::span<const float> input(tensor.values);
    return {network_->run(std::span<const std::span<const float>>(&input, 1)), tensor.padding};
}

}  // namespace vantor::mediapipe
