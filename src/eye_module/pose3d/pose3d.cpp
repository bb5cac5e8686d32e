/*
 * Finds the nose of the first person in a frame as a 3-D point. A frame is checked, scaled to the
 * configured height, cut to a multiple of the stride and run through the network, and its maps go
 * to parse_poses. The focal length is fixed by the first frame when it was not given. Messages go
 * to the configured stream, or standard output when there is none.
 */
#include "eye_module/pose3d/pose3d.hpp"

#include <cmath>
#include <iostream>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "data_path.hpp"
#include "eye_module/pose3d/modules/parse_poses.hpp"

namespace vantor::pose3d {

namespace {

std::ostream& stream(std::ostream* out) { return out ? *out : std::cout; }

void say(std::ostream* out, const char* line) {
    std::ostream& s = stream(out);
    s << line << '\n';
    s.flush();
}

}  // namespace

PoseArgs::PoseArgs()
    : model(data_path() / "ml_models" / "eye" / "public" / "human-pose-estimation-3d-0001" /
            "human-pose-estimation-3d.xml") {}

Pose3d::Pose3d(const PoseArgs& args)
    : net_(args.model, args.device, args.engine),
      base_height_(args.height_size),
      fx_(args.fx),
      out_(args.engine.out) {
    // The check runs in the body, so the network is already loaded when a height below 1 is
    // rejected.
    if (base_height_ < 1) {
        throw ValueError("The 3-D pose frame height must be at least 1, not " +
                         std::to_string(base_height_));
    }
    say(out_, "pose3d initialized");
}

std::vector<float> Pose3d::nose3d(const std::optional<cv::Mat>& frame) {
    // An empty frame is no frame: nothing to scale.
    if (!frame || frame->empty() || frame->rows == 0) {
        say(out_, "[warning] no frame input in nose 3d");
        return {};
    }
    if (frame->dims != 2 || frame->type() != CV_8UC3) {
        throw ValueError("The 3-D nose point needs an 8-bit 3-channel (BGR) frame");
    }
    // For example, a 640 x 480 frame at height 256 has scale 0.533. It is resized to 341 x 256,
    // cut to 336 columns, and fx becomes 512 if still unset.
    const double input_scale = static_cast<double>(base_height_) / frame->rows;
    // The size OpenCV's resize gives for these factors; a frame too narrow to keep one stride of
    // columns is no usable frame (and would make resize fail).
    const int scaled_width = cv::saturate_cast<int>(frame->cols * input_scale);
    const int scaled_height = cv::saturate_cast<int>(frame->rows * input_scale);
    if (scaled_width - scaled_width % stride_ <= 0 || scaled_height <= 0) {
        say(out_, "[warning] no frame input in nose 3d");
        return {};
    }
    cv::Mat scaled;
    cv::resize(*frame, scaled, cv::Size(), input_scale, input_scale, cv::INTER_LINEAR);
    const int width = scaled.cols - scaled.cols % stride_;
    const cv::Mat cut = scaled(cv::Rect(0, 0, width, scaled.rows));
    if (fx_ < 0) fx_ = static_cast<float>(0.8 * frame->cols);

    const InferenceResults maps = net_.infer(cut);
    const cv::Mat poses = parse_poses(maps, input_scale, stride_, fx_);
    if (poses.rows == 0) {
        say(out_, "[info] pose 3d process finished, no human detected");
        return {};
    }
    // Offset 4 is panoptic keypoint 1, the nose: its x, y, z.
    const float* nose = poses.ptr<float>(0) + 4;
    const std::vector<float> point{-nose[2], nose[0], -nose[1]};
    // Coinciding 2-D keypoints leave the scale 0 / 0: no landmark rather than a NaN one.
    for (float v : point) {
        // A non-finite point returns empty with no message.
        if (!std::isfinite(v)) return {};
    }
    return point;
}

Pose3d only_nose() { return only_nose(PoseArgs()); }

Pose3d only_nose(const PoseArgs& args) {
    Pose3d pose(args);
    say(args.engine.out, "initialized onlyNose");
    return pose;
}

}  // namespace vantor::pose3d
