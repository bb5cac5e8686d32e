#pragma once
// The head-pose network of the gaze pipeline: each face region cut out of the planar frame,
// sized for the network; the three angles of the first region come back as a HeadResult.

#include <memory>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <string>
#include <vector>

#include "eye_module/core/face_crop_module.hpp"
#include "eye_module/core/gaze_steps.hpp"
#include "eye_module/core/result_objs.hpp"

namespace vantor::eye {

// Takes the planar frame and its face regions, gives the first face's yaw, pitch and roll.
class HeadPosEstimator : public FaceCropModule {
  public:
    // The network's first input must be one image of three planes, and it must have the outputs
    // "angle_y_fc", "angle_p_fc" and "angle_r_fc" (by any name of their port) of one value each
    // (ValueError naming `origin` and the tensor otherwise).
    explicit HeadPosEstimator(std::unique_ptr<inference::Network> model, std::string origin = {});

    // The angles of the first started request; RuntimeError when none was started since the
    // last clear.
    HeadResult get_head_position();

    // The step on this network, without the queue: planar frame and region -> angles.
    HeadPoseStep& step() { return *step_; }

  private:
    std::optional<HeadPoseStep> step_;
};

}  // namespace vantor::eye
