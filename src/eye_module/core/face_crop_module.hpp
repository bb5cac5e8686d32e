#pragma once
// The request side shared by the networks that read one face region at a time (head pose,
// facial landmarks): each region read in place in the planar frame and copied once, into the
// network's input size.

#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "eye_module/core/result_objs.hpp"
#include "eye_module/utils/ie_module.hpp"

namespace vantor::eye {

// Takes the planar frame and its face regions, starts one request per region.
class FaceCropModule : public IeModule {
  public:
    // The network's first input must be one image of three planes (ValueError naming `origin`
    // and the tensor otherwise).
    explicit FaceCropModule(std::unique_ptr<inference::Network> model, std::string origin = {});

    // One input per region, in the order of `rois`: the region of the frame resized to the
    // network's input (roi_view, then resize_input).
    std::vector<cv::Mat> preprocess(const cv::Mat& frame,
                                    const std::vector<FaceResult>& rois) const;
    using IeModule::enqueue;
    // One prepared input (1, 3, h, w) of the network's size.
    bool enqueue(const cv::Mat& input);
    // Prepares every region first, then enqueues them in order (refused ones are dropped).
    void start_async(const cv::Mat& frame, const std::vector<FaceResult>& rois);

    const std::string& input_blob() const { return input_blob_; }
    const std::vector<int>& input_shape() const { return input_shape_; }

  private:
    std::string input_blob_;
    std::vector<int> input_shape_;
};

}  // namespace vantor::eye
