#pragma once
// A single-shot detector model with its anchors: the whole frame letterboxed into the model's
// input, raw output decoded, overlaps merged and the letterbox removed again. The palm and the
// pose detector differ only in their options.

#include <filesystem>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "inference/mediapipe/detection.hpp"
#include "inference/mediapipe/image_crop.hpp"
#include "inference/mediapipe/ssd_anchors.hpp"
#include "inference/network.hpp"

namespace vantor::mediapipe {

struct SsdDetectorOptions {
    // Also gives the model's input size.
    SsdAnchorOptions anchors;
    int num_keypoints = 0;
    // Detections scoring below this are dropped before merging.
    double min_score = 0.5;
    double min_suppression_threshold = 0.3;
    // Pixel values 0..255 map linearly onto this range; the letterbox bars get `range_min`.
    float range_min = 0.0f;
    float range_max = 1.0f;
    // How the frame is resampled into the input.
    CropSampling sampling = CropSampling::pixel_centres;
    inference::NetworkOptions network;
};

class SsdDetector {
  public:
    // Loads the model (FileNotFoundError naming the file when it is missing) and checks that
    // its input and outputs fit the options (ValueError otherwise).
    SsdDetector(const std::filesystem::path& model_file, const SsdDetectorOptions& options);

    // `image`: 8-bit, three channels, in the model's channel order. Detections in coordinates
    // normalised to the image, best score first.
    std::vector<Detection> detect(const cv::Mat& image);
    // The threads the next detections compute on (inference::Network::set_threads).
    void set_threads(int threads) { network_->set_threads(threads); }

  private:
    SsdDetectorOptions options_;
    std::vector<Anchor> anchors_;
    std::unique_ptr<inference::Network> network_;
};

}  // namespace vantor::mediapipe
