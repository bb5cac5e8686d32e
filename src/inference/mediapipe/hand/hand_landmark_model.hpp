#pragma once
// The hand landmark model on one region of a frame: 21 points of the hand projected back into
// the frame, the probability that a hand is there at all, and which hand it is.

#include <filesystem>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "inference/mediapipe/image_crop.hpp"
#include "inference/mediapipe/landmark_projection.hpp"
#include "inference/mediapipe/normalized_rect.hpp"
#include "inference/mediapipe/region_model.hpp"
#include "inference/network.hpp"

namespace vantor::mediapipe {

// The numbers of the hand landmark model. The input size is read from the model file. Data with
// the model's published defaults.
struct HandLandmarkModelOptions {
    // Raw depth is divided by the input size and then by this.
    double normalize_z = 0.4;
    // The region for the next frame from a hand's landmarks: moved `roi_shift_y` of its height
    // towards the fingers (negative), squared on its longer side and scaled by `roi_scale`.
    double roi_scale = 2.0;
    double roi_shift_y = -0.1;
    // A hand is labelled "Left" when the model's left probability is above this.
    double left_threshold = 0.5;
};

struct HandLandmarkResult {
    // Probability that the region holds a hand.
    double presence = 0.0;
    // Probability that it is the hand labelled "Left" (the user's left in a mirrored frame).
    double left_probability = 0.0;
    // Image-normalised x, y; z relative to the wrist on the scale of x.
    std::vector<Landmark> landmarks;
    // Metres around the hand's centre, turned with the region.
    std::vector<Landmark> world_landmarks;
};

class HandLandmarkModel {
  public:
    static constexpr int kLandmarkCount = 21;

    // FileNotFoundError naming the file when it is missing; ValueError when its tensors are not
    // those of a hand landmark model, naming what does not fit. `sampling`: how the region is
    // resampled into the input (the tracker's HandTrackerOptions::crop_sampling).
    HandLandmarkModel(const std::filesystem::path& model_file,
                      const inference::NetworkOptions& options,
                      const HandLandmarkModelOptions& model_options = {},
                      CropSampling sampling = CropSampling::texel_centres);

    // `image`: 8-bit RGB; `roi` normalised to it, with an area.
    HandLandmarkResult run(const cv::Mat& image, const NormalizedRect& roi);
    // The threads the next runs compute on (inference::Network::set_threads).
    void set_threads(int threads) { model_.set_threads(threads); }

  private:
    RegionModel model_;
    HandLandmarkModelOptions options_;
    CropSampling sampling_;
};

}  // namespace vantor::mediapipe
