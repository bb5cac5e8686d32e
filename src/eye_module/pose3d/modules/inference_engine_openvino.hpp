#pragma once
// Runs the 3-D human-pose network (OpenVINO IR: an .xml graph and its .bin weights) on one image
// at a time, synchronously, and hands back its three output maps. The network's input follows the
// size of the image: a new size means the graph is loaded again, prepared for that size.

#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "inference/network.hpp"
#include "inference/thread_budget.hpp"

namespace vantor::pose3d {

// One network output without its batch axis: one rows x cols CV_32F map per channel, owned.
using ChannelMaps = std::vector<cv::Mat>;

// The network's three outputs for one image, in this order.
struct InferenceResults {
    ChannelMaps features;  // three channels (x, y, z) per panoptic keypoint
    ChannelMaps heatmaps;  // one per keypoint type, plus a last one nobody reads
    ChannelMaps pafs;      // two affinity channels (x, y) per keypoint pair
};

// The options' network loader; tests put a counting or synthetic one there.
using inference::NetworkLoader;

struct InferenceEngineOptions {
    // Inference threads, the calling thread included; inference::kAutomaticThreads takes them
    // from the process's thread budget for as long as the runner lives.
    int threads = inference::kAutomaticThreads;
    NetworkLoader loader;         // empty: inference::Network::load
    std::ostream* out = nullptr;  // where the line of output names goes; null: standard output
};

class InferenceEngineOpenVINO {
  public:
    // Loads the .xml (the .bin beside it has the same name) and checks the network's names and
    // shapes. device must be "CPU" (ValueError otherwise); a missing file is a FileNotFoundError
    // naming it; a wrong input or output set is an AssertionError with the fixed texts; a wrong
    // shape is a ValueError naming the tensor and its shape. Writes the output names as one line.
    InferenceEngineOpenVINO(std::filesystem::path net_model_xml_path, std::string device,
                            InferenceEngineOptions options = {});

    // img: 8-bit BGR, height x width x 3, not empty (ValueError otherwise). Loads the network again
    // first when the image size differs from its current input size. Returns owned copies of the
    // first batch element of "features", "heatmaps" and "pafs". One thread at a time.
    InferenceResults infer(const cv::Mat& img);

    const std::string& device() const { return device_; }
    // The network's current input shape (n, c, h, w).
    const std::vector<int>& input_shape() const;
    // How many times a network was loaded (the first load included).
    int load_count() const { return load_count_; }

  private:
    void load(const std::vector<int>* input_shape);

    std::filesystem::path xml_path_;
    std::filesystem::path bin_path_;
    std::string device_;
    InferenceEngineOptions options_;
    std::optional<inference::ThreadLease> lease_;
    std::unique_ptr<inference::Network> net_;
    size_t features_index_ = 0;
    size_t heatmaps_index_ = 0;
    size_t pafs_index_ = 0;
    int load_count_ = 0;
};

}  // namespace vantor::pose3d
