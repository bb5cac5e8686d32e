/*
 * Tests 2-D keypoint extraction and grouping against hand-made maps. Peak tests write single
 * pixels into a zero map and read back the points that extract_keypoints keeps, in order. The
 * Grouping helper collects keypoint records per type together with 38 affinity channels. It
 * numbers the records and passes both to group_keypoints. Expectations read pose_entries by
 * column: one slot per keypoint type holding a keypoint id, column 18 the total score and column
 * 19 the keypoint count.
 */
#include <gtest/gtest.h>

#include <array>
#include <opencv2/core.hpp>
#include <vector>

#include "core/errors.hpp"
#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"

namespace vantor::pose3d::pose_grouping_test {
namespace {

// One pixel of a peak case, written at row y, column x before extraction.
struct Peak {
    int x, y;
    float value;
};

// Reduces records to their positions so a whole list compares with EXPECT_EQ, order included.
std::vector<cv::Point> points_of(const std::vector<Keypoint>& records) {
    std::vector<cv::Point> out;
    for (const Keypoint& k : records) out.emplace_back(k.x, k.y);
    return out;
}

// The expected points are listed in the order extract_keypoints must return them.
struct PeakCase {
    const char* name;
    std::vector<Peak> pixels;
    std::vector<cv::Point> expected;
};

// Worked case: peaks at x 0, 4 and 8 give 4 within 5 of 0, so 4 is dropped. 8 is then only 4 from
// the dropped peak but 8 from the kept one, so it stays; only kept peaks suppress.
TEST(PoseKeypoints, PeaksAreStrictFourNeighbourMaximaSuppressedInXThenYOrder) {
    const std::vector<PeakCase> cases = {
        {"below threshold", {{5, 5, 0.09f}}, {}},
        {"at threshold", {{5, 5, 0.1f}}, {{5, 5}}},
        {"equal neighbour", {{5, 5, 0.5f}, {6, 5, 0.5f}}, {}},
        {"diagonal neighbour does not prevent", {{5, 5, 0.5f}, {6, 6, 0.9f}}, {{5, 5}}},
        {"edge compared with zero", {{0, 0, 0.5f}, {19, 9, 0.4f}}, {{0, 0}, {19, 9}}},
        {"5 apart keeps the left even when lower", {{3, 4, 0.3f}, {8, 4, 0.9f}}, {{3, 4}}},
        {"6 apart keeps both", {{3, 4, 0.3f}, {9, 4, 0.9f}}, {{3, 4}, {9, 4}}},
        {"same x keeps the upper", {{7, 6, 0.9f}, {7, 2, 0.3f}}, {{7, 2}}},
        {"suppressed peak suppresses nothing",
         {{0, 1, 0.5f}, {4, 1, 0.5f}, {8, 1, 0.5f}},
         {{0, 1}, {8, 1}}},
        {"ordered by x then y",
         {{9, 1, 0.5f}, {2, 8, 0.5f}, {2, 1, 0.5f}},
         {{2, 1}, {2, 8}, {9, 1}}},
    };
    for (const PeakCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 10 rows by 20 columns, so (19, 9) in the edge case is the bottom-right corner.
        cv::Mat map = cv::Mat::zeros(10, 20, CV_32F);
        for (const Peak& p : c.pixels) map.at<float>(p.y, p.x) = p.value;
        KeypointsByType all;
        // Each call appends one list to all, and the third argument is the first id given out; the
        // return value is the number of peaks kept.
        EXPECT_EQ(extract_keypoints(map, all, 0), static_cast<int>(c.expected.size()));
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(points_of(all[0]), c.expected);
    }
}

// Besides ids and scores, this checks that a pixel below the threshold is zeroed in the caller's
// map, so extraction writes to its input.
TEST(PoseKeypoints, RecordsCarryTheThresholdedValueAndRunningIds) {
    cv::Mat map = cv::Mat::zeros(10, 20, CV_32F);
    map.at<float>(2, 3) = 0.75f;
    map.at<float>(7, 15) = 0.5f;
    map.at<float>(0, 10) = 0.05f;  // below the threshold: cleared in place
    // Starting with one empty list shows that the call appends at index 1 rather than replacing
    // what is there.
    KeypointsByType all{{}};
    ASSERT_EQ(extract_keypoints(map, all, 7), 2);
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(all[1].size(), 2u);
    EXPECT_EQ(all[1][0].id, 7);
    EXPECT_EQ(all[1][1].id, 8);
    EXPECT_FLOAT_EQ(all[1][0].score, 0.75f);
    EXPECT_FLOAT_EQ(all[1][1].score, 0.5f);
    EXPECT_EQ(map.at<float>(0, 10), 0.0f);

    // A map with no peaks still appends an empty list and returns 0.
    cv::Mat empty = cv::Mat::zeros(4, 4, CV_32F);
    EXPECT_EQ(extract_keypoints(empty, all, 9), 0);
    EXPECT_TRUE(all.back().empty());
}

// From (2, 3) to (11, 21) in 10 samples the steps are (1, 2): column k holds (2 + k, 3 + 2k), and
// k = 9 lands exactly on (11, 21).
TEST(PoseKeypoints, Linspace2dIncludesBothEnds) {
    const cv::Mat p = linspace2d({2, 3}, {11, 21});
    ASSERT_EQ(p.rows, 2);
    ASSERT_EQ(p.cols, 10);
    for (int k = 0; k < 10; ++k) {
        EXPECT_DOUBLE_EQ(p.at<double>(0, k), 2 + k);
        EXPECT_DOUBLE_EQ(p.at<double>(1, k), 3 + 2.0 * k);
    }
    // A count of 1 is refused with ValueError.
    EXPECT_THROW(linspace2d({0, 0}, {1, 1}, 1), ValueError);
}

// Grouping on hand-made keypoints and affinity maps of rows x cols.
class Grouping {
  public:
    // 18 keypoint types and 38 affinity channels, all zero until field() or channel_x() sets them.
    Grouping(int rows, int cols) : by_type(18) {
        for (int c = 0; c < 38; ++c) pafs.push_back(cv::Mat::zeros(rows, cols, CV_32F));
    }
    // The id 0 here is a placeholder; run() renumbers every record.
    void add(int type, int x, int y, float score = 1.0f) {
        by_type[static_cast<size_t>(type)].push_back({x, y, score, 0});
    }
    // A constant affinity vector over the whole map for one keypoint pair.
    void field(int part_id, float ux, float uy) {
        // Assigning a scalar to a cv::Mat sets every element, which makes the field uniform over
        // the map.
        pafs[static_cast<size_t>(kBodyPartsPafIds[static_cast<size_t>(part_id)][0])] = ux;
        pafs[static_cast<size_t>(kBodyPartsPafIds[static_cast<size_t>(part_id)][1])] = uy;
    }
    // Gives direct access to a pair's x channel so a test can poison single pixels.
    cv::Mat& channel_x(int part_id) {
        return pafs[static_cast<size_t>(kBodyPartsPafIds[static_cast<size_t>(part_id)][0])];
    }
    // Ids run by type and then by insertion order, e.g. three type-1 records get 0, 1, 2 and the
    // next type starts at 3. all_keypoints rows follow the same numbering.
    GroupedKeypoints run() {
        int id = 0;
        for (auto& records : by_type) {
            for (Keypoint& k : records) k.id = id++;
        }
        return group_keypoints(by_type, pafs);
    }

    KeypointsByType by_type;
    std::vector<cv::Mat> pafs;
};

// Pair 0 runs from (xa, 10) to (xb, 20), so its midpoint sits at row 15 and column 2.5 or 3.5.
// Poisoning column 2 for 2.5 and column 4 for 3.5 rejects the pair, which shows both halves round
// to the even column.
TEST(PoseGrouping, MidpointRoundsHalvesToEven) {
    struct Case {
        int xa, xb, poisoned_col;
        int entries;
    };
    // A poisoned midpoint (projection <= -100) rejects the pair, which leaves the chain of three
    // keypoints short of an entry.
    for (const Case& c :
         std::vector<Case>{{2, 3, 2, 0}, {2, 3, 3, 1}, {3, 4, 4, 0}, {3, 4, 3, 1}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.xa << " and " << c.xb << ", poison " << c.poisoned_col);
        Grouping g(40, 40);
        g.add(1, c.xa, 10);
        g.add(2, c.xb, 20);
        g.add(3, c.xb, 30);
        // The field is the unit vector along the segment, so every unpoisoned sample projects to
        // exactly 1.
        const double length = std::hypot(c.xb - c.xa, 10.0);
        g.field(0, static_cast<float>((c.xb - c.xa) / length), static_cast<float>(10 / length));
        g.field(2, 0.0f, 1.0f);
        g.channel_x(0).at<float>(15, c.poisoned_col) = -1e5f;
        EXPECT_EQ(g.run().pose_entries.rows, c.entries);
    }
}

// Pair 0 runs along row 5 from column 0 to 9, and the horizontal unit field gives each sample a
// projection of 1. Zeroing columns 1..failing makes one or two of the ten samples fail.
TEST(PoseGrouping, NineOfTenSamplesAcceptAPairEightReject) {
    for (int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        Grouping g(40, 40);
        g.add(1, 0, 5);
        g.add(2, 9, 5);
        g.add(3, 9, 14);
        g.field(0, 1.0f, 0.0f);
        g.field(2, 0.0f, 1.0f);
        for (int col = 1; col <= failing; ++col) g.channel_x(0).at<float>(5, col) = 0.0f;
        EXPECT_EQ(g.run().pose_entries.rows, failing == 1 ? 1 : 0);
    }
}

// height_n is half the map height, 100 here. The expected affinity is 1 for a pair exactly 100
// long and 0.5 for one twice that length.
TEST(PoseGrouping, LongPairsLoseAffinityBeyondHalfTheMapHeight) {
    struct Case {
        int length;
        double affinity;
    };
    for (const Case& c : std::vector<Case>{{200, 0.5}, {100, 1.0}}) {
        SCOPED_TRACE(c.length);
        // 260 columns keep the far keypoint at x = 210 on the map.
        Grouping g(200, 260);  // height_n = 100
        g.add(1, 10, 20);
        g.add(2, 10 + c.length, 20);
        g.add(3, 10 + c.length, 30);
        g.field(0, 1.0f, 0.0f);
        g.field(2, 0.0f, 1.0f);
        const cv::Mat entries = g.run().pose_entries;
        ASSERT_EQ(entries.rows, 1);
        // Column 19 holds the keypoint count and column 18 the total score.
        EXPECT_EQ(entries.at<double>(0, 19), 3);
        // Three keypoints of score 1 and the two affinities (the second pair is short).
        EXPECT_NEAR(entries.at<double>(0, 18), 3 + c.affinity + 1.0, 1e-6);
    }
}

// Ids: necks 0 to 2 at y = 2, 6, 10, shoulders 3 and 4 at y = 2 and 6, elbows 5 and 6. Under the
// horizontal field, only the two level neck-shoulder pairs project fully; the neck at y = 10 would
// pair diagonally with a shoulder already taken.
TEST(PoseGrouping, GreedyMatchingLeavesARecordWhosePartnerWasTakenUnconnected) {
    Grouping g(20, 20);  // height_n = 10
    g.add(1, 0, 2);
    g.add(1, 0, 6);
    g.add(1, 0, 10);
    g.add(2, 8, 2);
    g.add(2, 8, 6);
    g.add(3, 8, 12);
    g.add(3, 8, 16);
    g.field(0, 1.0f, 0.0f);
    g.field(2, 0.0f, 1.0f);
    const GroupedKeypoints result = g.run();
    // Necks 0 and 1 take the two shoulders (ids 3, 4); neck 2 stays out of every entry.
    ASSERT_EQ(result.pose_entries.rows, 2);
    // Slot 1 is the neck type and slot 2 the shoulder type; each holds a keypoint id.
    EXPECT_EQ(result.pose_entries.at<double>(0, 1), 0);
    EXPECT_EQ(result.pose_entries.at<double>(0, 2), 3);
    EXPECT_EQ(result.pose_entries.at<double>(1, 1), 1);
    EXPECT_EQ(result.pose_entries.at<double>(1, 2), 4);
    for (int e = 0; e < 2; ++e) {
        for (int slot = 0; slot < 18; ++slot) EXPECT_NE(result.pose_entries.at<double>(e, slot), 2);
    }
    ASSERT_EQ(result.all_keypoints.rows, 7);
    // Row 6 is the last elbow, id 6; column 1 is its y.
    EXPECT_EQ(result.all_keypoints.at<double>(6, 1), 16);
}

// Worked case "total 0.5": three scores of 0.1 plus two affinities of 0.1 give 0.5. That is a mean
// of 0.167 per keypoint, under 0.2, so the entry is dropped; with scores of 1 the total is 5.
TEST(PoseGrouping, EntriesNeedThreeKeypointsAndAMeanScoreOfAFifth) {
    struct Case {
        const char* name;
        bool with_wrist;
        // Even with the ear attached through pair 17, the entry counts only two keypoints and is
        // not kept.
        bool loop_pair;  // pair 17 (types 2 -> 16) fills a slot of the entry
        float score;
        float field;
        int entries;
    };
    const std::vector<Case> cases = {
        {"count 3", true, false, 1.0f, 1.0f, 1},
        {"count 2", false, false, 1.0f, 1.0f, 0},
        {"count 2 with a filled loop slot", false, true, 1.0f, 1.0f, 0},
        {"count 3, total 0.5", true, false, 0.1f, 0.1f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grouping g(40, 40);
        // No neck: the shoulder starts an entry of its own (count 1), the arm extends it.
        g.add(2, 10, 10, c.score);
        g.add(3, 10, 16, c.score);
        if (c.with_wrist) g.add(4, 10, 22, c.score);
        if (c.loop_pair) g.add(16, 16, 10, c.score);
        // Pairs 2 and 3 form the vertical chain of types 2, 3, 4; pair 17 joins (10, 10) to the
        // keypoint at (16, 10).
        g.field(2, 0.0f, c.field);
        g.field(3, 0.0f, c.field);
        g.field(17, c.field, 0.0f);
        const cv::Mat entries = g.run().pose_entries;
        ASSERT_EQ(entries.rows, c.entries);
        if (c.entries == 1) {
            EXPECT_EQ(entries.at<double>(0, 19), 3);
        }
    }
}

// Ids: the arm gets 0 to 2 and the ear 3, and the ear's slot index equals its type. The total
// stays 5, three arm scores plus two arm affinities, and the count stays 3. So the loop pair only
// writes the slot and adds neither score nor count.
TEST(PoseGrouping, LoopPairsOnlyFillEmptySlots) {
    struct Case {
        int loop_pair;
        std::array<int, 3> arm;        // a chain of three types without the neck
        std::array<int, 2> arm_pairs;  // the keypoint pairs along it
        int ear;
    };
    for (const Case& c :
         std::vector<Case>{{17, {2, 3, 4}, {2, 3}, 16}, {18, {5, 6, 7}, {4, 5}, 17}}) {
        SCOPED_TRACE(c.loop_pair);
        Grouping g(40, 40);
        g.add(c.arm[0], 10, 10);
        g.add(c.arm[1], 10, 16);
        g.add(c.arm[2], 10, 22);
        g.add(c.ear, 16, 10);
        g.field(c.arm_pairs[0], 0.0f, 1.0f);
        g.field(c.arm_pairs[1], 0.0f, 1.0f);
        g.field(c.loop_pair, 1.0f, 0.0f);
        const GroupedKeypoints result = g.run();
        // The ear (id 3) also makes an entry of count 1 of its own, dropped at the end.
        ASSERT_EQ(result.pose_entries.rows, 1);
        EXPECT_EQ(result.pose_entries.at<double>(0, c.ear), 3);
        EXPECT_EQ(result.pose_entries.at<double>(0, 19), 3);
        EXPECT_NEAR(result.pose_entries.at<double>(0, 18), 5.0, 1e-6);
    }
}

// x = 10 lies one past the last column of a 10-column map. The second grouping has 37 affinity
// channels instead of 38.
TEST(PoseGrouping, RefusesMapsAndKeypointsOutsideTheContract) {
    Grouping g(10, 10);
    g.add(1, 10, 3);  // one column off the maps
    EXPECT_THROW(g.run(), ValueError);
    Grouping short_maps(10, 10);
    short_maps.pafs.pop_back();
    EXPECT_THROW(short_maps.run(), ValueError);
}

// With no peak anywhere, the result is a 0 x 0 Mat, not a table with zero rows. Passing 17
// heatmaps instead of 18 throws ValueError.
TEST(PoseExtraction, NoKeypointGivesTheEmptyTable) {
    std::vector<cv::Mat> heatmaps(18), pafs(38);
    for (auto& m : heatmaps) m = cv::Mat::zeros(8, 8, CV_32F);
    for (auto& m : pafs) m = cv::Mat::zeros(8, 8, CV_32F);
    const cv::Mat table = extract_poses(heatmaps, pafs, 4);
    EXPECT_EQ(table.rows, 0);
    EXPECT_EQ(table.cols, 0);
    heatmaps.pop_back();
    EXPECT_THROW(extract_poses(heatmaps, pafs, 4), ValueError);
}

}  // namespace
}  // namespace vantor::pose3d::pose_grouping_test
