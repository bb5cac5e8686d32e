#include "inference/mediapipe/pose_landmark_model.hpp"

#include <cmath>
#include <span>
#include <string>

#include "core/errors.hpp"
#include "inference/mediapipe/heatmap_refinement.hpp"
#include "inference/mediapipe/image_crop.hpp"
#include "inference/mediapipe/sigmoid.hpp"

namespace vantor::mediapipe {

PoseLandmarkModel::PoseLandmarkModel(const std::filesystem::path& model_file,
                                     const PoseLandmarkModelOptions& options)
    : options_(options), network_(inference::Network::load(model_file, options.network)) {
    const auto& in = network_->inputs();
    const auto& out = network_->outputs();
    const std::size_t landmark_values =
        static_cast<std::size_t>(kOutputLandmarks) * options_.values_per_landmark;
    const std::size_t heatmap_values =
        static_cast<std::size_t>(options_.heatmap_size) * options_.heatmap_size * kOutputLandmarks;
    const bool fits = options_.values_per_landmark >= 5 && in.size() == 1 &&
                      in[0].shape.size() == 4 && in[0].shape[1] > 0 &&
                      in[0].shape[1] == in[0].shape[2] && in[0].shape[3] == 3 && out.size() == 5 &&
                      out[0].element_count() == landmark_values && out[1].element_count() == 1 &&
                      out[3].element_count() == heatmap_values &&
                      out[4].element_count() == 3 * static_cast<std::size_t>(kOutputLandmarks);
    if (!fits) {
        throw ValueError(std::vector<std::string>{"Model ", model_file.string(),
                                                  " is not a pose landmark model"});
    }
    input_size_ = in[0].shape[1];
}

PoseLandmarkResult PoseLandmarkModel::run(const cv::Mat& image, const NormalizedRect& roi) {
    CropOptions crop;
    crop.tensor_width = crop.tensor_height = input_size_;
    crop.keep_aspect_ratio = true;
    crop.zero_border = false;
    crop.sampling = options_.sampling;
    const CroppedTensor tensor = crop_to_tensor(image, roi, crop);
    const std::span<const float> input(tensor.values);
    const auto& outputs = network_->run(std::span<const std::span<const float>>(&input, 1));

    PoseLandmarkResult result;
    // Ends in a logistic inside the model: already a probability.
    result.presence = outputs[1][0];

    // Refinement works on crop-normalised points; the projection decodes raw input pixels, so
    // the refined points go back into a copy of the raw output.
    const int stride = options_.values_per_landmark;
    const double size = input_size_;
    raw_.assign(outputs[0].begin(), outputs[0].end());
    points_.resize(2 * static_cast<std::size_t>(kOutputLandmarks));
    for (int k = 0; k < kOutputLandmarks; ++k) {
        points_[2 * k] = raw_[static_cast<std::size_t>(k * stride)] / size;
        points_[2 * k + 1] = raw_[static_cast<std::size_t>(k * stride + 1)] / size;
    }
    HeatmapRefinementOptions refinement;
    refinement.kernel_size = options_.refinement_kernel;
    refinement.min_confidence = options_.refinement_min_confidence;
    refine_landmarks_from_heatmap(points_, outputs[3],
                                  {options_.heatmap_size, options_.heatmap_size, kOutputLandmarks},
                                  refinement);
    for (int k = 0; k < kOutputLandmarks; ++k) {
        raw_[static_cast<std::size_t>(k * stride)] = static_cast<float>(points_[2 * k] * size);
        raw_[static_cast<std::size_t>(k * stride + 1)] =
            static_cast<float>(points_[2 * k + 1] * size);
    }

    LandmarkDecodingOptions decoding;
    decoding.num_landmarks = kOutputLandmarks;
    decoding.values_per_landmark = stride;
    decoding.input_size = size;
    decoding.normalize_z = 1.0;
    result.landmarks = project_landmarks(raw_, decoding, tensor.padding, roi);
    result.visibility.reserve(kOutputLandmarks);
    result.point_presence.reserve(kOutputLandmarks);
    for (int k = 0; k < kOutputLandmarks; ++k) {
        result.visibility.push_back(sigmoid(raw_[static_cast<std::size_t>(k * stride + 3)]));
        result.point_presence.push_back(sigmoid(raw_[static_cast<std::size_t>(k * stride + 4)]));
    }
    return result;
}

}  // namespace vantor::mediapipe
