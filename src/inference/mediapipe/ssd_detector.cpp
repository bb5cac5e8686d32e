/*
 * Runs one single-shot detection model against anchors built once, in the constructor. The
 * constructor checks that the network takes one input of width x height x 3 values, and that its
 * first two outputs hold, per anchor, the box-and-keypoint values and one score. detect
 * letterboxes the whole frame into the input and runs the network. It then decodes and merges the
 * raw output and maps each merged detection back out of the letterbox.
 */
#include "inference/mediapipe/ssd_detector.hpp"

#include <span>
#include <string>
#include <utility>

#include "core/errors.hpp"
#include "inference/mediapipe/detection_decoding.hpp"
#include "inference/mediapipe/image_crop.hpp"
#include "inference/mediapipe/letterbox.hpp"
#include "inference/mediapipe/non_max_suppression.hpp"

namespace vantor::mediapipe {

SsdDetector::SsdDetector(const std::filesystem::path& model_file, const SsdDetectorOptions& options)
    : options_(options),
      anchors_(generate_ssd_anchors(options.anchors)),
      network_(inference::Network::load(model_file, options.network)) {
    // Values per anchor are four box values plus an x, y pair per keypoint, so 7 keypoints give 4
    // + 14 = 18.
    const std::size_t values = 4 + 2 * static_cast<std::size_t>(options.num_keypoints);
    const auto& in = network_->inputs();
    const auto& out = network_->outputs();
    const std::size_t input_values = static_cast<std::size_t>(options.anchors.input_width) *
                                     static_cast<std::size_t>(options.anchors.input_height) * 3;
    // detect reads only the first two outputs, so a model with more outputs still passes.
    if (in.size() != 1 || in[0].element_count() != input_values || out.size() < 2 ||
        out[0].element_count() != anchors_.size() * values ||
        out[1].element_count() != anchors_.size()) {
        throw ValueError(std::vector<std::string>{"Model ", model_file.string(),
                                                  " does not fit the detector's anchors"});
    }
}

std::vector<Detection> SsdDetector::detect(const cv::Mat& image) {
    CropOptions crop;
    crop.tensor_width = options_.anchors.input_width;
    crop.tensor_height = options_.anchors.input_height;
    crop.keep_aspect_ratio = true;
    crop.zero_border = true;
    crop.range_min = options_.range_min;
    crop.range_max = options_.range_max;
    crop.sampling = options_.sampling;
    const CroppedTensor tensor = crop_to_tensor(image, whole_image_rect(), crop);
    const std::span<const float> input(tensor.values);
    // The outputs are views into the network's buffers, so they are decoded here, before anything
    // runs the network again.
    const auto& outputs = network_->run(std::span<const std::span<const float>>(&input, 1));

    DetectionDecodingOptions decoding;
    decoding.scale = options_.anchors.input_width;
    decoding.num_keypoints = options_.num_keypoints;
    decoding.min_score = options_.min_score;
    auto merged =
        weighted_non_max_suppression(decode_detections(outputs[0], outputs[1], anchors_, decoding),
                                     options_.min_suppression_threshold);
    // Suppression compares boxes while they are still in letterboxed tensor coordinates. Only the
    // merged results are mapped back to the image.
    for (auto& d : merged) d = remove_letterbox(d, tensor.padding);
    return merged;
}

}  // namespace vantor::mediapipe
