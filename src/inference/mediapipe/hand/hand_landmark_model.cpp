/*
 * Runs the landmark network on one rotated region through RegionModel and reads its four outputs.
 * Presence and handedness are copied from them as they are. The image landmarks are projected back
 * into the frame using the region and the crop's padding. The world landmarks are turned by the
 * region's rotation.
 */
#include "inference/mediapipe/hand/hand_landmark_model.hpp"

#include <cmath>
#include <cstddef>

namespace vantor::mediapipe {

namespace {
// x, y, z for each of the 21 landmarks: 63 values.
constexpr std::size_t kLandmarkValues = 3 * HandLandmarkModel::kLandmarkCount;
// Landmarks, presence, handedness, world landmarks.
constexpr std::size_t kOutputSizes[] = {kLandmarkValues, 1, 1, kLandmarkValues};
}  // namespace

HandLandmarkModel::HandLandmarkModel(const std::filesystem::path& model_file,
                                     const inference::NetworkOptions& options,
                                     const HandLandmarkModelOptions& model_options,
                                     CropSampling sampling)
    : model_(model_file, options, "hand landmark", kOutputSizes),
      options_(model_options),
      sampling_(sampling) {}

HandLandmarkResult HandLandmarkModel::run(const cv::Mat& image, const NormalizedRect& roi) {
    // The padding it reports is needed to undo the crop when projecting landmarks.
    const RegionRun run = model_.run(image, roi, sampling_);
    const auto& outputs = run.outputs;

    HandLandmarkResult result;
    // Both end in a logistic inside the model: already probabilities.
    result.presence = outputs[1][0];
    result.left_probability = outputs[2][0];

    LandmarkDecodingOptions decoding;
    decoding.num_landmarks = kLandmarkCount;
    decoding.input_size = model_.input_size();
    decoding.normalize_z = options_.normalize_z;
    result.landmarks = project_landmarks(outputs[0], decoding, run.padding, roi);

    // Turns world x, y by the region's rotation and keeps z. E.g. rotation π/2 maps (1, 0) to (0,
    // 1).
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
