#pragma once
// The pose landmark model on one region of a frame: 39 points (33 body points and the two
// alignment points that give the next frame's region, then 4 unused ones) projected back into
// the frame, with per-point visibility and presence, and the probability that a body is there.
// The points are sharpened with the model's heatmap before projection; the segmentation mask
// and the world landmarks are not used.

#include <filesystem>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "inference/mediapipe/image_crop.hpp"
#include "inference/mediapipe/landmark_projection.hpp"
#include "inference/mediapipe/normalized_rect.hpp"
#include "inference/mediapipe/region_model.hpp"
#include "inference/network.hpp"

namespace vantor::mediapipe {

struct PoseLandmarkResult {
    // Probability that the region holds a body.
    double presence = 0.0;
    // kOutputLandmarks points: image-normalised x, y; z on the scale of x.
    std::vector<Landmark> landmarks;
    // Per point, probabilities.
    std::vector<double> visibility;
    std::vector<double> point_presence;
};

struct PoseLandmarkModelOptions {
    // Values per point in output 0: x, y, z (input pixels), visibility and presence logits.
    int values_per_landmark = 5;
    // Side of the square heatmap (output 3) and its refinement window.
    int heatmap_size = 64;
    int refinement_kernel = 7;
    double refinement_min_confidence = 0.5;
    // How the region is resampled into the input.
    CropSampling sampling = CropSampling::texel_centres;
    inference::NetworkOptions network;
};

class PoseLandmarkModel {
  public:
    static constexpr int kOutputLandmarks = 39;
    static constexpr int kBodyLandmarks = 33;
    // Index of the alignment centre (the hips' centre); the next one is the size point.
    static constexpr int kAlignmentCenter = 33;
    static constexpr int kAlignmentScale = 34;

    // FileNotFoundError naming the file when it is missing; ValueError when its tensors are not
    // those of a pose landmark model (one 256×256-style RGB input; outputs: landmarks,
    // presence, segmentation, heatmap, world landmarks), naming what does not fit, or when
    // values_per_landmark is below 5.
    PoseLandmarkModel(const std::filesystem::path& model_file,
                      const PoseLandmarkModelOptions& options = {});

    // `image`: 8-bit RGB; `roi` normalised to it, with an area.
    PoseLandmarkResult run(const cv::Mat& image, const NormalizedRect& roi);

  private:
    PoseLandmarkModelOptions options_;
    RegionModel model_;
    // The raw landmark output, refined (reused per frame).
    std::vector<float> raw_;
    std::vector<double> points_;
};

}  // namespace vantor::mediapipe
