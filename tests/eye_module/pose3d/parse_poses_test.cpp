#include "eye_module/pose3d/modules/parse_poses.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.hpp"
#include "eye_module/pose3d/pose_fakes.hpp"

namespace vantor::pose3d::parse_poses_test {
namespace {

using pose3d::testing::draw;
using pose3d::testing::empty_results;
using pose3d::testing::found_position;
using pose3d::testing::standing_figure;
using pose3d::testing::StickFigure;

constexpr int kRows = 32;
constexpr int kCols = 42;

// Features whose x channels tell where they were read: value (col + 100 row) / 180, so the
// root-relative x of a record is col + 100 row of the cell it was read at.
void encode_cells(InferenceResults& maps) {
    for (int k = 0; k < 19; ++k) {
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                maps.features[static_cast<size_t>(3 * k)].at<float>(r, c) =
                    static_cast<float>((c + 100.0 * r) / kAvgPersonHeight);
            }
        }
    }
}

float code(cv::Point cell) {
    const cv::Point2f at = found_position(cell);
    return static_cast<float>(static_cast<int>(at.x) + 100 * static_cast<int>(at.y));
}

TEST(PoseParsing, NobodyGivesTheEmptyResult) {
    InferenceResults maps = empty_results(kRows, kCols);
    EXPECT_TRUE(parse_poses(maps, 0.5, 8, 512.0f).empty());
    const RootRelativePoses root = get_root_relative_poses(maps);
    EXPECT_EQ(root.poses_3d.rows, 0);
    EXPECT_EQ(root.features_shape, (std::array<int, 3>{57, kRows, kCols}));
}

TEST(PoseParsing, PersonsWithoutANeckAreDropped) {
    InferenceResults maps = empty_results(kRows, kCols);
    StickFigure f = standing_figure(12, 3);
    f.present[1] = false;
    draw(maps, f);
    EXPECT_TRUE(parse_poses(maps, 0.5, 8, 512.0f).empty());
}

TEST(PoseParsing, TheNoseIsReadWhereTheLastConfidentLimbPoints) {
    struct Case {
        const char* name;
        std::vector<int> missing_types;
        int read_at_type;  // the keypoint type whose cell gives the nose's 3-D value
    };
    // Panoptic 16 / 15 are types 15 / 14 (the eyes), panoptic 18 is type 17 (left ear).
    const std::vector<Case> cases = {
        {"limb 2 at its first keypoint", {}, 15},
        {"limb 2 at the nose's own cell", {14, 15}, 0},
        {"limb 1 when limb 2 has nobody", {0, 14, 15}, 17},
        {"the neck when neither limb has anybody", {0, 14, 15, 16, 17}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InferenceResults maps = empty_results(kRows, kCols);
        StickFigure f = standing_figure(12, 3);
        for (int t : c.missing_types) f.present[static_cast<size_t>(t)] = false;
        draw(maps, f);
        encode_cells(maps);
        const RootRelativePoses root = get_root_relative_poses(maps);
        ASSERT_EQ(root.poses_3d.rows, 1);
        const float* record = root.poses_3d.ptr<float>(0);
        EXPECT_FLOAT_EQ(record[4 * 1], code(f.cells[static_cast<size_t>(c.read_at_type)]));
        // The neck and panoptic 2 are always read at the neck; panoptic 2 never has a detection.
        EXPECT_FLOAT_EQ(record[0], code(f.cells[1]));
        EXPECT_FLOAT_EQ(record[4 * 2], code(f.cells[1]));
        EXPECT_EQ(record[4 * 2 + 3], -1.0f);
        // Limb 3 (panoptic 5, 4, 3) is read at panoptic 5, the left wrist (type 7).
        for (int k : {3, 4, 5}) EXPECT_FLOAT_EQ(record[4 * k], code(f.cells[7]));
        // Missing types leave -1 in the 2-D pose and the record's confidence.
        for (int t : c.missing_types) {
            const int k = kMapIdToPanoptic[static_cast<size_t>(t)];
            EXPECT_EQ(record[4 * k + 3], -1.0f);
            EXPECT_EQ(root.poses_2d[0][static_cast<size_t>(3 * k + 2)], -1.0f);
        }
    }
}

TEST(PoseParsing, TheTranslationPlacesThePoseByItsSpreadAndTheFocalLength) {
    InferenceResults maps = empty_results(kRows, kCols);
    StickFigure f = standing_figure(12, 3);
    f.lambda = 3.0;
    f.z_value = 54.0f;
    draw(maps, f);
    const double input_scale = 256.0 / 480.0;
    const cv::Mat poses = parse_poses(maps, input_scale, 8, 512.0f);
    ASSERT_EQ(poses.rows, 1);
    ASSERT_EQ(poses.cols, 76);
    ASSERT_EQ(poses.type(), CV_32F);
    const RootRelativePoses root = get_root_relative_poses(maps);
    // x and y equal lambda times the centred 2-D positions, so the scale is lambda and only z
    // moves: by lambda * fx * input_scale / stride, for every keypoint, valid or not.
    const double dz = f.lambda * 512.0 * input_scale / 8;
    for (int k = 0; k < 19; ++k) {
        SCOPED_TRACE(k);
        const float* before = root.poses_3d.ptr<float>(0) + 4 * k;
        const float* after = poses.ptr<float>(0) + 4 * k;
        EXPECT_NEAR(after[0], before[0], 1e-3);
        EXPECT_NEAR(after[1], before[1], 1e-3);
        EXPECT_NEAR(after[2], before[2] + dz, 1e-3);
        EXPECT_EQ(after[3], before[3]);
    }
    // The nose (panoptic 1, type 0) keeps its detection's confidence.
    EXPECT_GT(poses.at<float>(0, 7), 0.1f);
}

TEST(PoseParsing, RecordsFollowTheGroupingOrder) {
    InferenceResults maps = empty_results(kRows, kCols);
    StickFigure left = standing_figure(10, 3);
    left.paf_strength = 0.7f;
    left.lambda = 1.0;
    StickFigure right = standing_figure(30, 3);
    right.lambda = 2.0;
    draw(maps, left);
    draw(maps, right);
    const cv::Mat poses = parse_poses(maps, 0.5, 8, 512.0f);
    ASSERT_EQ(poses.rows, 2);
    // The stronger affinities make the right person's entry first.
    const float nose_x = poses.at<float>(0, 4);
    EXPECT_NEAR(nose_x, right.lambda * (found_position(right.cells[0]).x - kCols / 2.0), 1e-3);
}

TEST(PoseParsing, MapsOfTheWrongShapeAreRefused) {
    struct Case {
        const char* name;
        std::function<void(InferenceResults&)> change;
    };
    const std::vector<Case> cases = {
        {"56 features", [](InferenceResults& m) { m.features.pop_back(); }},
        {"18 heatmaps", [](InferenceResults& m) { m.heatmaps.pop_back(); }},
        {"39 pafs", [](InferenceResults& m) { m.pafs.push_back(m.pafs[0].clone()); }},
        {"another grid",
         [](InferenceResults& m) { m.pafs[3] = cv::Mat::zeros(kRows, 40, CV_32F); }},
        {"double maps",
         [](InferenceResults& m) { m.heatmaps[0].convertTo(m.heatmaps[0], CV_64F); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InferenceResults maps = empty_results(kRows, kCols);
        c.change(maps);
        EXPECT_THROW(parse_poses(maps, 0.5, 8, 512.0f), ValueError);
    }
}

}  // namespace
}  // namespace vantor::pose3d::parse_poses_test
