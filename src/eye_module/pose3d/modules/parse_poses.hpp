#pragma once
// 3-D poses from the 3-D pose network's maps: the 2-D persons of the grouping, their 3-D keypoints
// read from the feature maps relative to the neck, and a translation that places each person in
// space from its own spread and the focal length. Stateless.

#include <array>
#include <opencv2/core.hpp>
#include <vector>

#include "eye_module/pose3d/modules/inference_engine_openvino.hpp"

namespace vantor::pose3d {

inline constexpr int kAvgPersonHeight = 180;
inline constexpr int kPanopticKeypoints = 19;
// Floats per 3-D pose record: x, y, z and a confidence per panoptic keypoint.
inline constexpr int kPoseRecordSize = 4 * kPanopticKeypoints;

// The panoptic keypoint that receives each keypoint type of the grouping (the neck is 0, the
// nose 1; panoptic 2 receives none).
inline constexpr std::array<int, 18> kMapIdToPanoptic{1,  0,  9, 10, 11, 3,  4,  5,  12,
                                                      13, 14, 6, 7,  8,  15, 16, 17, 18};
// Limbs in processing order, each with its keypoints in the order they are tried.
inline constexpr std::array<std::array<int, 3>, 6> kLimbs{
    {{18, 17, 1}, {16, 15, 1}, {5, 4, 3}, {8, 7, 6}, {11, 10, 9}, {14, 13, 12}}};

// One person's 2-D pose on the features grid: (x, y, confidence) per panoptic keypoint, all -1
// without a detection.
using Pose2d = std::array<float, 3 * kPanopticKeypoints>;

struct RootRelativePoses {
    cv::Mat poses_3d;                     // N x 76 CV_32F, root-relative (x 180), -1 where not read
    std::vector<Pose2d> poses_2d;         // the same N persons
    std::array<int, 3> features_shape{};  // channels, rows, columns of features
};

// Checks the maps (features >= 57 channels, heatmaps 19, pafs 38, one grid, CV_32F; ValueError
// naming the map otherwise), groups the keypoints and reads the 3-D values of every person with
// a neck.
RootRelativePoses get_root_relative_poses(const InferenceResults& inference_results);

// The translated 3-D pose records, one N x 76 CV_32F row per person with a neck, in the
// grouping's order; an empty Mat when there is none. Coinciding 2-D keypoints make a record
// non-finite (the scale is 0 / 0), which the caller judges.
cv::Mat parse_poses(const InferenceResults& inference_results, double input_scale, int stride,
                    float fx);

}  // namespace vantor::pose3d
