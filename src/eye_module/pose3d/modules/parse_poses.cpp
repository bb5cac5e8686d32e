/*
 * Turns the 3-D pose network's maps into one 3-D record per person. get_root_relative_poses checks
 * every map against the features grid and groups 2-D persons at four times that grid. It scales
 * them back, keeps those with a neck and reads neck-relative 3-D values from the feature channels.
 * parse_poses then shifts each record by a translation built from the ratio of its 3-D to its 2-D
 * spread and the focal length.
 */
#include "eye_module/pose3d/modules/parse_poses.hpp"

#include <cmath>
#include <string>

#include "core/errors.hpp"
#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"

namespace vantor::pose3d {

namespace {

constexpr int kUpsampleRatio = 4;

// Throws one ValueError if the channel count lies outside [min_channels, max_channels] or if any
// map is not a non-empty 2-D CV_32F map of exactly the grid size.
void check(const ChannelMaps& maps, const char* name, int min_channels, int max_channels,
           cv::Size grid) {
    const int channels = static_cast<int>(maps.size());
    bool ok = channels >= min_channels && channels <= max_channels;
    for (const cv::Mat& map : maps) {
        ok = ok && map.type() == CV_32F && map.dims == 2 && !map.empty() && map.size() == grid;
    }
    if (!ok) {
        throw ValueError(std::vector<std::string>{
            "The 3-D pose maps ", name, " have ", std::to_string(channels),
            " channels or a size off the features grid; they need ",
            min_channels == max_channels ? std::to_string(min_channels)
                                         : "at least " + std::to_string(min_channels),
            " single-precision channels on one grid"});
    }
}

}  // namespace

RootRelativePoses get_root_relative_poses(const InferenceResults& inference_results) {
    const ChannelMaps& features = inference_results.features;
    const ChannelMaps& heatmap = inference_results.heatmaps;
    const ChannelMaps& paf_map = inference_results.pafs;
    const cv::Size grid = features.empty() ? cv::Size() : features[0].size();
    // 1 << 30 leaves features practically unbounded above; 57 channels give x, y, z for each
    // panoptic keypoint.
    check(features, "features", 3 * kPanopticKeypoints, 1 << 30, grid);
    check(heatmap, "heatmaps", kKeypointTypes + 1, kKeypointTypes + 1, grid);
    check(paf_map, "pafs", 2 * kKeypointPairs, 2 * kKeypointPairs, grid);

    // The last heatmap is not one of the grouping's keypoint types.
    const std::vector<cv::Mat> heatmaps(heatmap.begin(), heatmap.end() - 1);
    // One row of 55 floats per person: x, y, score for each of 18 types in the upsampled grid, -1
    // where missing, then a total.
    cv::Mat found_poses = extract_poses(heatmaps, paf_map, kUpsampleRatio);

    RootRelativePoses result;
    result.features_shape = {static_cast<int>(features.size()), grid.height, grid.width};
    for (int p = 0; p < found_poses.rows; ++p) {
        float* found = found_poses.ptr<float>(p);
        // Back to the features grid; the -1 placeholders are divided too, presence is judged by
        // the confidence alone.
        for (int j = 0; j < kKeypointTypes; ++j) {
            // For example, an upsampled x of 37 becomes 9.25, which the reads below truncate to
            // column 9, and a -1 placeholder becomes -0.25.
            found[3 * j] /= kUpsampleRatio;
            found[3 * j + 1] /= kUpsampleRatio;
        }
        // Offset 5 is the confidence of type 1, which kMapIdToPanoptic sends to the neck (panoptic
        // 0), so every kept Pose2d has a neck.
        if (found[5] == -1.0f) continue;
        Pose2d pose;
        pose.fill(-1.0f);
        for (int j = 0; j < kKeypointTypes; ++j) {
            if (found[3 * j + 2] == -1.0f) continue;
            const size_t k = static_cast<size_t>(kMapIdToPanoptic[static_cast<size_t>(j)]);
            pose[3 * k] = found[3 * j];
            pose[3 * k + 1] = found[3 * j + 1];
            pose[3 * k + 2] = found[3 * j + 2];
        }
        result.poses_2d.push_back(pose);
    }

    const int n = static_cast<int>(result.poses_2d.size());
    // Rows start at -1, so a person whose neck confidence does not exceed the threshold keeps an
    // all -1 record.
    result.poses_3d = cv::Mat(n, kPoseRecordSize, CV_32F, cv::Scalar(-1.0f));
    // The keypoints lie on the maps (checked by the grouping), so their cells are on the grid.
    auto read = [&](float* record, int k, int col, int row) {
        for (int c = 0; c < 3; ++c) {
            record[4 * k + c] =
                features[static_cast<size_t>(3 * k + c)].at<float>(row, col) * kAvgPersonHeight;
        }
    };
    for (int p = 0; p < n; ++p) {
        const Pose2d& pose = result.poses_2d[static_cast<size_t>(p)];
        float* record = result.poses_3d.ptr<float>(p);
        if (!(pose[2] > kKeypointThreshold)) continue;
        const int neck_col = static_cast<int>(pose[0]);
        const int neck_row = static_cast<int>(pose[1]);
        // Every keypoint, found or not, first takes the neck cell's values, and its confidence
        // copies the 2-D one.
        for (int k = 0; k < kPanopticKeypoints; ++k) {
            read(record, k, neck_col, neck_row);
            record[4 * k + 3] = pose[static_cast<size_t>(3 * k + 2)];
        }
        // Each limb re-reads all three of its keypoints at the cell of the first one found with
        // confidence. For example, with 18 missing and 17 found, keypoints 18, 17 and 1 are read
        // at 17's cell. Keypoint 1 belongs to two limbs, so the later limb's read wins.
        for (const auto& limb : kLimbs) {
            for (int from : limb) {
                const size_t f = static_cast<size_t>(from);
                if (!(pose[3 * f + 2] > kKeypointThreshold)) continue;
                const int col = static_cast<int>(pose[3 * f]);
                const int row = static_cast<int>(pose[3 * f + 1]);
                for (int where : limb) read(record, where, col, row);
                break;
            }
        }
    }
    return result;
}

cv::Mat parse_poses(const InferenceResults& inference_results, double input_scale, int stride,
                    float fx) {
    if (stride < 1)
        throw ValueError("The stride must be at least 1, not " + std::to_string(stride));
    RootRelativePoses root = get_root_relative_poses(inference_results);
    const int n = root.poses_3d.rows;
    if (n == 0) return cv::Mat();
    const double half_cols = root.features_shape[2] / 2.0;
    const double half_rows = root.features_shape[1] / 2.0;
    // Focal length in features-grid pixels.
    const double focal = static_cast<double>(fx) * input_scale / stride;

    cv::Mat translated = root.poses_3d.clone();
    for (int p = 0; p < n; ++p) {
        const Pose2d& pose = root.poses_2d[static_cast<size_t>(p)];
        float* record = translated.ptr<float>(p);
        std::vector<int> valid;
        for (int k = 0; k < kPanopticKeypoints; ++k) {
            if (pose[static_cast<size_t>(3 * k + 2)] != -1.0f) valid.push_back(k);
        }
        // The neck is always valid, so the means are taken over at least one keypoint.
        double mean_x = 0, mean_y = 0, mean_u = 0, mean_v = 0;
        for (int k : valid) {
            mean_x += record[4 * k];
            mean_y += record[4 * k + 1];
            mean_u += pose[static_cast<size_t>(3 * k)] - half_cols;
            mean_v += pose[static_cast<size_t>(3 * k + 1)] - half_rows;
        }
        const double count = static_cast<double>(valid.size());
        mean_x /= count;
        mean_y /= count;
        mean_u /= count;
        mean_v /= count;
        double numerator = 0, denominator = 0;
        for (int k : valid) {
            const double dx = record[4 * k] - mean_x;
            const double dy = record[4 * k + 1] - mean_y;
            const double du = pose[static_cast<size_t>(3 * k)] - half_cols - mean_u;
            const double dv = pose[static_cast<size_t>(3 * k + 1)] - half_rows - mean_v;
            numerator += dx * dx + dy * dy;
            denominator += du * du + dv * dv;
        }
        // Coinciding 2-D keypoints give 0 / 0 here: left to IEEE arithmetic, judged by the caller.
        const double scale = std::sqrt(numerator) / std::sqrt(denominator);
        // Depth is the scale times the focal length, and the shift moves the 3-D mean onto the
        // back-projected 2-D mean.
        const double translation[3] = {scale * mean_u - mean_x, scale * mean_v - mean_y,
                                       scale * focal};
        for (int k = 0; k < kPanopticKeypoints; ++k) {
            for (int c = 0; c < 3; ++c) {
                record[4 * k + c] = static_cast<float>(record[4 * k + c] + translation[c]);
            }
        }
    }
    return translated;
}

}  // namespace vantor::pose3d
