#pragma once
// 2-D persons from the network's heatmaps and part affinity fields: the maps are upsampled, the
// local maxima of each heatmap become keypoints, keypoints of each keypoint pair are paired along
// the pair's affinity field and matched greedily, and the pairs are assembled into pose entries.
// Stateless; every function reads only its arguments.

#include <array>
#include <opencv2/core.hpp>
#include <vector>

namespace vantor::pose3d {

inline constexpr int kKeypointTypes = 18;
inline constexpr int kKeypointPairs = 19;

// The keypoint pairs in processing order: their two keypoint types (a, b) ...
inline constexpr std::array<std::array<int, 2>, kKeypointPairs> kBodyPartsKptIds{{{1, 2},
                                                                                  {1, 5},
                                                                                  {2, 3},
                                                                                  {3, 4},
                                                                                  {5, 6},
                                                                                  {6, 7},
                                                                                  {1, 8},
                                                                                  {8, 9},
                                                                                  {9, 10},
                                                                                  {1, 11},
                                                                                  {11, 12},
                                                                                  {12, 13},
                                                                                  {1, 0},
                                                                                  {0, 14},
                                                                                  {14, 16},
                                                                                  {0, 15},
                                                                                  {15, 17},
                                                                                  {2, 16},
                                                                                  {5, 17}}};
// ... and their two affinity channels (x component, y component).
inline constexpr std::array<std::array<int, 2>, kKeypointPairs> kBodyPartsPafIds{{{12, 13},
                                                                                  {20, 21},
                                                                                  {14, 15},
                                                                                  {16, 17},
                                                                                  {22, 23},
                                                                                  {24, 25},
                                                                                  {0, 1},
                                                                                  {2, 3},
                                                                                  {4, 5},
                                                                                  {6, 7},
                                                                                  {8, 9},
                                                                                  {10, 11},
                                                                                  {28, 29},
                                                                                  {30, 31},
                                                                                  {34, 35},
                                                                                  {32, 33},
                                                                                  {36, 37},
                                                                                  {18, 19},
                                                                                  {26, 27}}};

// The least heatmap value of a keypoint: below it the heatmap counts as 0 when peaks are
// found, and a parsed pose keypoint whose score does not exceed it is left out.
inline constexpr float kKeypointThreshold = 0.1f;

// A keypoint candidate: column, row, thresholded heatmap value and its id in the frame.
struct Keypoint {
    int x = 0;
    int y = 0;
    float score = 0.0f;
    int id = 0;
};

using KeypointsByType = std::vector<std::vector<Keypoint>>;

// Finds the peaks of one heatmap (CV_32F; values below kKeypointThreshold are set to 0 in
// place), suppresses peaks closer than 6 pixels to an earlier one in (x, y) order, appends one
// sequence of records with ids from total_keypoint_num on to all_keypoints and returns its
// length.
int extract_keypoints(cv::Mat& heatmap, KeypointsByType& all_keypoints, int total_keypoint_num);

// n points from start to stop (both included) as a 2 x n CV_64F table: row 0 x, row 1 y.
cv::Mat linspace2d(const std::array<int, 2>& start, const std::array<int, 2>& stop, int n = 10);

struct GroupedKeypoints {
    cv::Mat pose_entries;   // E x pose_entry_size CV_64F: keypoint ids per type, score, count
    cv::Mat all_keypoints;  // N x 4 CV_64F: x, y, score, id; row r holds id r
};

// Pairs and assembles keypoints into pose entries along the 38 affinity maps (CV_32F, all of the
// size of the maps the keypoints were found on; ValueError otherwise).
GroupedKeypoints group_keypoints(const KeypointsByType& all_keypoints_by_type,
                                 const std::vector<cv::Mat>& pafs, int pose_entry_size = 20,
                                 double min_paf_score = 0.05);

// The pose table of the found persons: one CV_32F row of 55 values per person (x, y, score per
// keypoint type in the upsampled grid, -1 where missing, then the total score); 0 x 0 when
// nobody is found. heatmaps: 18 maps, pafs: 38 maps, all CV_32F of one size (ValueError
// otherwise).
cv::Mat extract_poses(const std::vector<cv::Mat>& heatmaps, const std::vector<cv::Mat>& pafs,
                      int upsample_ratio);

}  // namespace vantor::pose3d
