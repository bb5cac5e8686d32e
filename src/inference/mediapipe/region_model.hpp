#pragma once
// A model that reads one region of a frame (the hand and the pose landmark models): a network
// whose one input is a square RGB image, the region cropped into that input, and the checks
// that a model file is such a network with the outputs its user reads.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <span>
#include <string_view>
#include <vector>

#include "inference/mediapipe/image_crop.hpp"
#include "inference/mediapipe/letterbox.hpp"
#include "inference/mediapipe/normalized_rect.hpp"
#include "inference/network.hpp"

namespace vantor::mediapipe {

// The side of the one input among `inputs` when it is a square RGB image (batch × side × side ×
// 3). Otherwise ValueError "<refusal>: " followed by what does not fit: the number of inputs, of
// dimensions, the side, the width against the height, or the channels.
int square_rgb_input_side(std::span<const inference::TensorInfo> inputs, std::string_view refusal);

// Checks that `outputs` has one entry per element of `sizes`, each holding that many values
// (kAnySize: any number). Otherwise ValueError "<refusal>: " followed by the number of outputs
// or the output whose size differs.
inline constexpr std::size_t kAnySize = std::numeric_limits<std::size_t>::max();
void check_output_sizes(std::span<const inference::TensorInfo> outputs,
                        std::span<const std::size_t> sizes, std::string_view refusal);

struct RegionRun {
    // The network's outputs, valid until its next run.
    const std::vector<std::span<const float>>& outputs;
    // The bars added to keep the region's aspect, as fractions of the input's side.
    LetterboxPadding padding;
};

class RegionModel {
  public:
    // Loads the model (FileNotFoundError naming the file when it is missing) and checks its
    // tensors as above, refusing with "Model <file> is not a <kind> model".
    RegionModel(const std::filesystem::path& model_file, const inference::NetworkOptions& options,
                std::string_view kind, std::span<const std::size_t> output_sizes);

    int input_size() const { return input_size_; }

    // `image`: 8-bit RGB; `roi` normalised to it, with an area. The region keeps its aspect in
    // the input, the frame's edge pixels repeated beyond it.
    RegionRun run(const cv::Mat& image, const NormalizedRect& roi, CropSampling sampling);
    // The threads the next runs compute on (inference::Network::set_threads).
    void set_threads(int threads) { network_->set_threads(threads); }

  private:
    std::unique_ptr<inference::Network> network_;
    int input_size_ = 0;
};

}  // namespace vantor::mediapipe
