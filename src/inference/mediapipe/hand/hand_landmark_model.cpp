#include "inference/mediapipe/hand/hand_landmark_model.hpp"

#include <cmath>
#include <span>
#include <string>

#include "core/errors.hpp"
#include "inference/mediapipe/image_crop.hpp"

namespace vantor::mediapipe {

namespace {
constexpr std::size_t kLandmarkValues = 3 * HandLandmarkModel::kLandmarkCount;
}  // namespace

HandLandmarkModel::HandLandmarkModel(const std::filesystem::path& model_file,
                                     const inference::NetworkOptions& options,
                                     const HandLandmarkModelOptions& model_options)
    : network_(inference::Network::load(model_file, options)), options_(model_options) {
    const auto& in = network_->inputs();
    const auto& out = network_->outputs();
    const bool fits = in.size() == 1 && in[0].shape.size() == 4 && in[0].shape[1] > 0 &&
                      in[0].shape[1] == in[0].shape[2] && in[0].shape[3] == 3 && out.size() == 4 &&
                      out[0].element_count() == kLandmarkValues && out[1].element_count() == 1 &&
                      out[2].element_count() == 1 && out[3].element_count() == kLandmarkValues;
    if (!fits) {
        throw ValueError(std::vector<std::string>{"Model ", model_file.string(),
                                                  " is not a hand landmark model"});
    }
    input_size_ = in[0].shape[1];
}

HandLandmarkResult HandLandmarkModel::run(const cv::Mat& image, const NormalizedRect& roi) {
    CropOptions crop;
    crop.tensor_width = crop.tensor_height = input_size_;
    crop.keep_aspect_ratio = true;
    crop.zero_border = false;
    crop.sampling = options_.sampling;
    const CroppedTensor tensor = crop_to_tensor(image, roi, crop);
    const std::span<const float> input(tensor.values);
    const auto& outputs = network_->run(std::span<const std::span<const float>>(&input, 1));

    HandLandmarkResult result;
    // Both end in a logistic inside the model: already probabilities.
    result.presence = outputs[1][0];
    result.left_probability = outputs[2][0];

    LandmarkDecodingOptions decoding;
    decoding.num_landmarks = kLandmarkCount;
    decoding.input_size = input_size_;
    decoding.normalize_z = options_.normalize_z;
    result.landmarks = project_landmarks(outputs[0], decoding, tensor.padding, roi);

    const double c = std::cos(roi.rotation);
    const double s = std::sin(roi.rotation);
    const auto world = outputs[3];
    result.world_landmarks.reserve(kLandmarkCount);
    for (int k = 0; k < kLandmarkCount; ++k) {
        const double x = world[3 * k];
        const double y = world[3 * k + 1];
        result.world_landmarks.push_back({c * x - s * y, s * x + c * y, world[3 * k + 2]});
    }
    return result;
}

}  // namespace vantor::mediapipe
