#pragma once
// The 3-D nose point of one camera frame, for the eye-gaze module: the frame is scaled to the
// network's height, the 3-D pose network runs on it, and the nose of the first person found is
// returned with its axes reordered. Nothing is carried from frame to frame but the focal length,
// set by the first frame, and the network's input size.

#include <filesystem>
#include <iosfwd>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "eye_module/pose3d/modules/inference_engine_openvino.hpp"

namespace vantor::pose3d {

// The fixed settings of the 3-D nose point.
struct PoseArgs {
    PoseArgs();

    std::filesystem::path model;  // the network's .xml in the data folder; the .bin lies beside it
    std::string device = "CPU";
    int height_size = 256;          // every frame is scaled to this height
    float fx = -1.0f;               // negative: the first frame sets the focal length
    InferenceEngineOptions engine;  // threads, network loader and where diagnostics go
};

class Pose3d {
  public:
    static constexpr int kStride = 8;

    // Loads the network (its errors propagate) and writes "pose3d initialized".
    explicit Pose3d(const PoseArgs& args);

    // frame: 8-bit BGR, or no value. Returns (-z, x, -y) of the first person's nose, or an empty
    // vector when there is no usable frame, nobody is found or the point is not finite. A frame
    // that is not 8-bit 3-channel is a ValueError.
    std::vector<float> nose3d(const std::optional<cv::Mat>& frame);

    int stride() const { return stride_; }
    int base_height() const { return base_height_; }
    float fx() const { return fx_; }
    const InferenceEngineOpenVINO& net() const { return net_; }

  private:
    int stride_ = kStride;
    InferenceEngineOpenVINO net_;
    int base_height_;
    float fx_;
    std::ostream* out_;
};

// A Pose3d with the fixed settings; writes "initialized onlyNose". Every call loads the network.
Pose3d only_nose();
// The same with settings a host or a test adjusted (threads, loader, output).
Pose3d only_nose(const PoseArgs& args);

}  // namespace vantor::pose3d
