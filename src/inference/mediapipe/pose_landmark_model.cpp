/*
 * Runs the pose landmark network on one region and turns its outputs into a PoseLandmarkResult.
 * RegionModel crops the region and runs the network. Each point's raw x and y are divided by the
 * input side and sharpened with the heatmap output. They are then written back, in input pixels,
 * into a reused copy of the raw output and projected into the frame using the crop's letterbox
 * padding and the region. Visibility and presence come from each point's logits at offsets 3 and
 * 4.
 */
#include "inference/mediapipe/pose_landmark_model.hpp"

#include <cstddef>
#include <vector>

#include "core/errors.hpp"
#include "inference/mediapipe/heatmap_refinement.hpp"
#include "inference/mediapipe/sigmoid.hpp"

namespace vantor::mediapipe {

namespace {

// The sizes of the model's outputs: landmarks, presence, segmentation (not read), heatmap and
// world landmarks.
std::vector<std::size_t> pose_output_sizes(const PoseLandmarkModelOptions& options) {
    // Each point's block is read at offsets 0 to 4 (x, y, z and the two logits), so a block needs
    // at least five values.
    if (options.values_per_landmark < 5) {
        throw ValueError("values_per_landmark must be at least 5");
    }
    constexpr auto points = static_cast<std::size_t>(PoseLandmarkModel::kOutputLandmarks);
    const auto heatmap = static_cast<std::size_t>(options.heatmap_size);
    // Element counts the model's outputs must have. With 39 points and the defaults these are 195
    // landmark values, 1 presence value, any segmentation size, 64·64·39 = 159744 heatmap values
    // and 117 world values.
    return {points * static_cast<std::size_t>(options.values_per_landmark), 1, kAnySize,
            heatmap * heatmap * points, 3 * points};
}

}  // namespace

// The sizes are computed as an argument, so a values_per_landmark below 5 throws before the model
// file is loaded.
PoseLandmarkModel::PoseLandmarkModel(const std::filesystem::path& model_file,
                                     const PoseLandmarkModelOptions& options)
    : options_(options),
      model_(model_file, options.network, "pose landmark", pose_output_sizes(options)) {}

PoseLandmarkResult PoseLandmarkModel::run(const cv::Mat& image, const NormalizedRect& roi) {
    // run.outputs refers to the network's own buffers, which are valid only until its next run, so
    // everything is read within this call.
    const RegionRun run = model_.run(image, roi, options_.sampling);
    const auto& outputs = run.outputs;

    PoseLandmarkResult result;
    // Ends in a logistic inside the model: already a probability.
    result.presence = outputs[1][0];

    // Refinement works on crop-normalised points; the projection decodes raw input pixels, so
    // the refined points go back into a copy of the raw output.
    const int stride = options_.values_per_landmark;
    const double size = model_.input_size();
    // assign reuses raw_'s capacity from earlier frames; the z and logit values stay untouched.
    raw_.assign(outputs[0].begin(), outputs[0].end());
    points_.resize(2 * static_cast<std::size_t>(kOutputLandmarks));
    for (int k = 0; k < kOutputLandmarks; ++k) {
        // Example: with a 256-pixel input, a raw x of 128 becomes 0.5.
        points_[2 * k] = raw_[static_cast<std::size_t>(k * stride)] / size;
        points_[2 * k + 1] = raw_[static_cast<std::size_t>(k * stride + 1)] / size;
    }
    HeatmapRefinementOptions refinement;
    refinement.kernel_size = options_.refinement_kernel;
    refinement.min_confidence = options_.refinement_min_confidence;
    // The heatmap is read as heatmap_size × heatmap_size × 39 values.
    refine_landmarks_from_heatmap(points_, outputs[3],
                                  {options_.heatmap_size, options_.heatmap_size, kOutputLandmarks},
                                  refinement);
    for (int k = 0; k < kOutputLandmarks; ++k) {
        // Scaled back so that project_landmarks sees refined x and y in the same input-pixel units
        // as the untouched z.
        raw_[static_cast<std::size_t>(k * stride)] = static_cast<float>(points_[2 * k] * size);
        raw_[static_cast<std::size_t>(k * stride + 1)] =
            static_cast<float>(points_[2 * k + 1] * size);
    }

    LandmarkDecodingOptions decoding;
    decoding.num_landmarks = kOutputLandmarks;
    decoding.values_per_landmark = stride;
    decoding.input_size = size;
    decoding.normalize_z = 1.0;
    result.landmarks = project_landmarks(raw_, decoding, run.padding, roi);
    result.visibility.reserve(kOutputLandmarks);
    result.point_presence.reserve(kOutputLandmarks);
    for (int k = 0; k < kOutputLandmarks; ++k) {
        // All 39 points get probabilities, including the alignment and unused ones.
        result.visibility.push_back(sigmoid(raw_[static_cast<std::size_t>(k * stride + 3)]));
        result.point_presence.push_back(sigmoid(raw_[static_cast<std::size_t>(k * stride + 4)]));
    }
    return result;
}

}  // namespace vantor::mediapipe
