#pragma once
// The face-detection network of the gaze pipeline: the whole planar frame in, the faces found
// out as boxes in frame pixels, each grown about its centre and clipped to the frame.

#include <memory>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <string>
#include <vector>

#include "eye_module/core/gaze_steps.hpp"
#include "eye_module/core/result_objs.hpp"
#include "eye_module/utils/ie_module.hpp"

namespace vantor::eye {

// Takes the planar frame, gives its face regions in frame pixels.
class FaceDetector : public IeModule {
  public:
    // Takes the names and the input shape from the network: its first input must be one image
    // of three planes, its first output four-dimensional with rows of seven values (ValueError
    // naming `origin` and the tensor otherwise).
    explicit FaceDetector(std::unique_ptr<inference::Network> model,
                          double confidence_threshold = 0.5, double roi_scale_factor = 1.15,
                          std::string origin = {});

    // The planar frame (1, 3, H, W) brought to the network's input (resize_input's checks).
    cv::Mat preprocess(const cv::Mat& frame) const;
    using IeModule::enqueue;
    bool enqueue(const cv::Mat& input);
    void start_async(const cv::Mat& frame);
    // The faces of the started request, in the network's row order; the scan ends at the first
    // row below the threshold or with a non-finite confidence or corner. `frame` gives the
    // width and height (its last two axes) and must be the one given to start_async.
    // RuntimeError when no request was started since the last clear.
    std::vector<FaceResult> get_roi_proposals(const cv::Mat& frame);

    const std::string& input_blob() const { return input_blob_; }
    const std::string& output_blob() const { return output_blob_; }
    const std::vector<int>& input_shape() const { return input_shape_; }
    double confidence_threshold() const { return confidence_threshold_; }
    double roi_scale_factor() const { return roi_scale_factor_; }
    // The step on this network, without the queue: planar frame -> faces.
    FaceDetectionStep& step() { return *step_; }

  private:
    std::string input_blob_;
    std::string output_blob_;
    std::vector<int> input_shape_;
    std::vector<int> output_shape_;
    double confidence_threshold_;
    double roi_scale_factor_;
    std::optional<FaceDetectionStep> step_;
};

}  // namespace vantor::eye
