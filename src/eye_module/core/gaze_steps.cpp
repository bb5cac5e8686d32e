/*
 * Holds the data halves of each network in the gaze pipeline, apart from any request queue. Free
 * functions turn a planar frame, a face region or an eye image into flat input values, and turn
 * detection rows into faces. Each step class caches what it needs from its network at construction
 * (input shape, row bound, input and output indices by name) and keeps a pointer to that network.
 * A step's input_values or inputs builds the values, record reads a finished run's outputs, and
 * operator() does both around one synchronous run, with run_output guarding the output index.
 */
#include "eye_module/core/gaze_steps.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye {

std::vector<float> image_input_values(const cv::Mat& planar, const std::vector<int>& input_shape) {
    return to_floats(resize_input(planar, input_shape));
}

std::vector<float> region_input_values(const cv::Mat& planar, const FaceResult& region,
                                       const std::vector<int>& input_shape) {
    return image_input_values(roi_view(planar, region), input_shape);
}

cv::Mat resized_eye(const cv::Mat& eye_image, int side) {
    // dims != 2 rejects the planar (1, 3, h, w) form, so only an interleaved 8-bit image of three
    // channels passes.
    if (eye_image.empty() || eye_image.dims != 2 || eye_image.type() != CV_8UC3) {
        throw ValueError(
            "An eye image must be a non-empty 8-bit image of three channels (rows x columns x 3)");
    }
    cv::Mat resized;
    // The aspect ratio is not kept: a 120 x 90 eye becomes 60 x 60, with area interpolation
    // averaging source pixels as it shrinks.
    cv::resize(eye_image, resized, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    return resized;
}

std::vector<float> eye_input_values(const cv::Mat& eye_image, int side) {
    const cv::Mat resized = resized_eye(eye_image, side);
    // Each channel goes straight into its plane of the values: no planar image in between.
    const size_t plane = static_cast<size_t>(side) * static_cast<size_t>(side);
    // Laid out plane by plane: for side 60 each plane holds 3600 values, so channel c starts at c
    // * 3600, and the whole vector holds 10800.
    std::vector<float> values(3 * plane);
    cv::Mat channel;
    for (int c = 0; c < 3; ++c) {
        cv::extractChannel(resized, channel, c);
        // target wraps the vector's storage without copying. convertTo writes straight into it
        // because the size (side x side) and type (CV_32F) already match, so no new buffer is
        // made.
        cv::Mat target(side, side, CV_32F, values.data() + static_cast<size_t>(c) * plane);
        channel.convertTo(target, CV_32F);
    }
    return values;
}

std::vector<FaceResult> faces_of_rows(std::span<const float> rows, size_t max_rows,
                                      double confidence_threshold, double roi_scale_factor,
                                      int width, int height) {
    // Never past what the network gave.
    const size_t count = std::min(max_rows, rows.size() / FaceResult::kRowLength);
    std::vector<FaceResult> faces;
    for (size_t r = 0; r < count; ++r) {
        FaceResult face(rows.subspan(r * FaceResult::kRowLength, FaceResult::kRowLength));
        bool finite = std::isfinite(face.confidence);
        for (int i = 0; i < 2; ++i) {
            finite = finite && std::isfinite(face.position[i]) && std::isfinite(face.size[i]);
        }
        // The scan stops at the first failing row; later rows are not looked at, even when they
        // would pass.
        if (!finite || static_cast<double>(face.confidence) < confidence_threshold) break;
        // Order matters. resize_roi turns the fractional corners into a pixel position and size,
        // rescale_roi grows the box about its centre, and clip bounds the result last.
        face.resize_roi(width, height);
        face.rescale_roi(roi_scale_factor);
        face.clip(width, height);
        faces.push_back(face);
    }
    return faces;
}

}  // namespace vantor::eye

namespace vantor::eye {

namespace {

// Output `index` of a finished run; RuntimeError when the network gave fewer outputs.
std::span<const float> run_output(const std::vector<std::span<const float>>& outputs,
                                  size_t index) {
    // Checked so that a run with fewer outputs than the description gives a RuntimeError instead
    // of indexing past the vector.
    if (outputs.size() <= index) {
        throw RuntimeError("The network gave " + std::to_string(outputs.size()) +
                           " outputs, fewer than its description names");
    }
    return outputs[index];
}

}  // namespace

void check_head_pose(std::span<const float> head_pose) {
    if (head_pose.size() != 3) {
        throw ValueError("The head pose holds three angles (yaw, pitch, roll), not " +
                         std::to_string(head_pose.size()));
    }
}

FaceDetectionStep::FaceDetectionStep(inference::Network& network, double confidence_threshold,
                                     double roi_scale_factor)
    : network_(&network),
      input_shape_(network.inputs().front().shape),
      max_rows_(static_cast<size_t>(network.outputs().front().shape.at(2))),
      confidence_threshold_(confidence_threshold),
      roi_scale_factor_(roi_scale_factor) {}

std::vector<float> FaceDetectionStep::input_values(const cv::Mat& planar) const {
    return image_input_values(planar, input_shape_);
}

std::vector<FaceResult> FaceDetectionStep::record(std::span<const float> rows,
                                                  const cv::Mat& planar) const {
    if (planar.dims < 2) throw ValueError("The face detector needs a frame with rows and columns");
    // The last two axes serve both a planar frame and a plain 2-D image; for (1, 3, 480, 640) the
    // width is 640 and the height 480.
    const int width = planar.size[planar.dims - 1];
    const int height = planar.size[planar.dims - 2];
    // The rows of batch entry 0, class slot 0.
    return faces_of_rows(rows, max_rows_, confidence_threshold_, roi_scale_factor_, width, height);
}

std::vector<FaceResult> FaceDetectionStep::operator()(const cv::Mat& planar) {
    const std::vector<float> values = input_values(planar);
    const std::span<const float> inputs[] = {values};
    return record(run_output(network_->run(inputs), 0), planar);
}

HeadPoseStep::HeadPoseStep(inference::Network& network)
    : network_(&network),
      input_shape_(network.inputs().front().shape),
      yaw_index_(network.output_index("angle_y_fc")),
      pitch_index_(network.output_index("angle_p_fc")),
      roll_index_(network.output_index("angle_r_fc")) {}

std::vector<float> HeadPoseStep::input_values(const cv::Mat& planar,
                                              const FaceResult& region) const {
    return region_input_values(planar, region, input_shape_);
}

HeadResult HeadPoseStep::record(const std::vector<std::span<const float>>& outputs) const {
    // Only the first value of each angle output is read.
    return HeadResult(run_output(outputs, yaw_index_).front(),
                      run_output(outputs, pitch_index_).front(),
                      run_output(outputs, roll_index_).front());
}

HeadResult HeadPoseStep::operator()(const cv::Mat& planar, const FaceResult& region) {
    const std::vector<float> values = input_values(planar, region);
    const std::span<const float> inputs[] = {values};
    return record(network_->run(inputs));
}

LandmarkStep::LandmarkStep(inference::Network& network)
    : network_(&network), input_shape_(network.inputs().front().shape) {}

std::vector<float> LandmarkStep::input_values(const cv::Mat& planar,
                                              const FaceResult& region) const {
    return region_input_values(planar, region, input_shape_);
}

LandMarkResult LandmarkStep::record(std::span<const float> points) {
    return LandMarkResult::from_values(points);
}

LandMarkResult LandmarkStep::operator()(const cv::Mat& planar, const FaceResult& region) {
    const std::vector<float> values = input_values(planar, region);
    const std::span<const float> inputs[] = {values};
    return record(run_output(network_->run(inputs), 0));
}

GazeStep::GazeStep(inference::Network& network)
    : network_(&network),
      left_eye_index_(network.input_index("left_eye_image")),
      right_eye_index_(network.input_index("right_eye_image")),
      head_pose_index_(network.input_index("head_pose_angles")),
      gaze_index_(network.output_index("gaze_vector")) {}

std::vector<std::span<const float>> GazeStep::inputs(std::span<const float> head_pose,
                                                     std::span<const float> right_eye,
                                                     std::span<const float> left_eye) const {
    // Sized to all the network's inputs, so any input beyond these three stays an empty span; at()
    // throws if an index is past that count.
    std::vector<std::span<const float>> inputs(network_->inputs().size());
    inputs.at(left_eye_index_) = left_eye;
    inputs.at(right_eye_index_) = right_eye;
    inputs.at(head_pose_index_) = head_pose;
    return inputs;
}

std::vector<float> GazeStep::operator()(std::span<const float> head_pose,
                                        const cv::Mat& right_eye_image,
                                        const cv::Mat& left_eye_image) {
    check_head_pose(head_pose);
    const std::vector<float> right = eye_input_values(right_eye_image, kEyeSide);
    const std::vector<float> left = eye_input_values(left_eye_image, kEyeSide);
    const std::span<const float> gaze =
        run_output(network_->run(inputs(head_pose, right, left)), gaze_index_);
    // Keeps only the first three values, copied out of the run's output.
    return {gaze.begin(), gaze.begin() + 3};
}

}  // namespace vantor::eye
