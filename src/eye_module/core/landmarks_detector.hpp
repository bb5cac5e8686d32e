#pragma once
// The face-landmark network of the gaze pipeline: each face region cut out of the planar frame,
// sized for the network; one LandMarkResult per started request, points as fractions of the
// region's width and height.

#include <memory>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <string>
#include <vector>

#include "eye_module/core/face_crop_module.hpp"
#include "eye_module/core/gaze_steps.hpp"
#include "eye_module/core/result_objs.hpp"

namespace vantor::eye {

// Takes the planar frame and its face regions, gives each face's points within its region.
class LandmarksDetector : public FaceCropModule {
  public:
    // The network's first input must be one image of three planes and its first output an even
    // number of values, at least ten (five points); ValueError naming `origin` and the tensor
    // otherwise.
    explicit LandmarksDetector(std::unique_ptr<inference::Network> model, std::string origin = {});

    // One record per started request, in request order (empty when none was started).
    std::vector<LandMarkResult> get_landmarks();

    const std::string& output_blob() const { return output_blob_; }
    // The step on this network, without the queue: planar frame and region -> points.
    LandmarkStep& step() { return *step_; }

  private:
    std::string output_blob_;
    std::optional<LandmarkStep> step_;
};

}  // namespace vantor::eye
