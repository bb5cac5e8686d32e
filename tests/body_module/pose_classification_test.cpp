// The embedder, the sample files and the nearest-sample vote, on small hand-made fixtures.
#include "body_module/classification/pose_classification.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "body_samples.hpp"
#include "core/errors.hpp"
#include "support/settings_override.hpp"
#include "tools/config.hpp"

namespace vantor::pose_classification_test {
namespace {

using testing::csv_row;
using testing::figure;
using testing::SampleDataDir;
using testing::to_array;

// Iterates over a's rows only, so b must have at least as many rows. Each mismatch reports its row
// and component.
void expect_embeddings_near(const PoseEmbedding& a, const PoseEmbedding& b, float tolerance) {
    for (std::size_t r = 0; r < a.size(); ++r) {
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(a[r][k], b[r][k], tolerance) << "row " << r << " component " << k;
        }
    }
}

// The lifted left leg makes the pose asymmetric. Rows 7 and 18 of the embedding must be equal. A
// translation and a uniform scale of 1.7 must move no component by more than 1e-3.
TEST(FullBodyPoseEmbedder, IgnoresPlaceAndSizeAndCountsTheAnklePairTwice) {
    const FullBodyPoseEmbedder embedder;
    const LandmarkArray pose = to_array(figure(0.8, 0.0));
    const auto base = embedder(pose);
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ((*base)[7], (*base)[18]);

    LandmarkArray moved = pose;
    LandmarkArray scaled = pose;
    for (auto& row : moved) row = {row[0] + 57.0F, row[1] - 31.0F, row[2] + 0.4F};
    for (auto& row : scaled) row = {row[0] * 1.7F, row[1] * 1.7F, row[2] * 1.7F};
    expect_embeddings_near(*embedder(moved), *base, 1e-3F);
    expect_embeddings_near(*embedder(scaled), *base, 1e-3F);

    // The embedder is run on a copy, which is then compared with the original to show the input is
    // left as it was.
    LandmarkArray untouched = pose;
    (void)embedder(untouched);
    EXPECT_EQ(untouched, pose);  // the caller's array is not changed
}

// Appending copies of rows 0, 16, 15, 28 and 27 gives 38 rows. The embedding must equal the one
// from the first 33 rows alone.
TEST(FullBodyPoseEmbedder, TheFiveExtremityRowsChangeNothing) {
    const FullBodyPoseEmbedder embedder;
    const LandmarkArray pose = to_array(figure(0.0, 0.6));
    LandmarkArray live = pose;
    for (const int i : {0, 16, 15, 28, 27}) live.push_back(pose[static_cast<std::size_t>(i)]);
    EXPECT_EQ(*embedder(live), *embedder(pose));
}

// An array of 32 rows throws ValueError. Thirty-three identical points give a pose size of 0,
// which yields no embedding rather than an error.
TEST(FullBodyPoseEmbedder, UnusablePosesGiveNoEmbedding) {
    const FullBodyPoseEmbedder embedder;
    EXPECT_THROW((void)embedder(LandmarkArray(32, {1.0F, 2.0F, 0.0F})), ValueError);
    EXPECT_FALSE(embedder(LandmarkArray(33, {5.0F, 5.0F, 0.0F})).has_value());  // size 0

    // A NaN in a knee or an infinity in a heel's x gives no embedding. A NaN in a heel's z is
    // ignored.
    LandmarkArray pose = to_array(figure());
    pose[25][1] = std::numeric_limits<float>::quiet_NaN();  // a knee: used
    EXPECT_FALSE(embedder(pose).has_value());
    pose = to_array(figure());
    pose[30][0] = std::numeric_limits<float>::infinity();  // a heel: counts for the pose size
    EXPECT_FALSE(embedder(pose).has_value());
    pose = to_array(figure());
    pose[30][2] = std::numeric_limits<float>::quiet_NaN();  // a heel's z takes no part
    EXPECT_TRUE(embedder(pose).has_value());
}

// The ".csv" suffix is dropped, and "_calibrated" is removed wherever it stands in the stem, so
// "a_calibrated_b.csv" gives class "a_b".
TEST(PoseClassFileNames, CalibratedFilesJoinTheirClass) {
    EXPECT_EQ(pose_class_of_file("squat_down.csv"), "squat_down");
    EXPECT_EQ(pose_class_of_file("squat_down_calibrated.csv"), "squat_down");
    EXPECT_EQ(pose_class_of_file("a_calibrated_b.csv"), "a_b");
}

// Each test gets its own fresh data folder. The three one-line CSV rows are the standing,
// left-lifted and right-lifted figures, named s, l and r.
class SampleFiles : public ::testing::Test {
  protected:
    SampleDataDir dir;
    const std::string standing = csv_row("s", to_array(figure()));
    const std::string left_up = csv_row("l", to_array(figure(0.9, 0.0)));
    const std::string right_up = csv_row("r", to_array(figure(0.0, 0.9)));

    static std::string repeat(const std::string& row, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += row;
        return out;
    }
};

// idle.csv gives 3 rows and idle_calibrated.csv gives 2; its blank, whitespace-only and CRLF lines
// add no samples. Together that makes 5 samples, all of class idle. notes.txt and upper.CSV are
// not read because the extension is matched exactly.
TEST_F(SampleFiles, LoadsBothModesPrintingTheClassAndCountLines) {
    dir.write("no_equipment", "idle.csv", repeat(standing, 3));
    dir.write("no_equipment", "idle_calibrated.csv", "\n   \n" + repeat(standing, 2) + "\r\n");
    dir.write("no_equipment", "notes.txt", "not a sample file");
    dir.write("no_equipment", "upper.CSV", "not read");
    dir.write("equipment", "press.csv", repeat(right_up, 4));

    ::testing::internal::CaptureStdout();
    const PoseClassification classifier;
    const std::string out = ::testing::internal::GetCapturedStdout();

    ASSERT_EQ(classifier.no_equipment_pose_samples().size(), 5U);
    for (const auto& s : classifier.no_equipment_pose_samples()) EXPECT_EQ(s.class_name, "idle");
    ASSERT_EQ(classifier.equipment_pose_samples().size(), 4U);
    EXPECT_EQ(classifier.equipment_pose_samples()[0].name, "r");
    EXPECT_EQ(classifier.equipment_pose_samples()[0].landmarks.size(), 33U);
    // The no_equipment class line lists the stems in folder order, so only its shape is fixed.
    EXPECT_NE(out.find("Pose Classes for no_equipment mode: ['idle"), std::string::npos) << out;
    EXPECT_NE(out.find("Number of samples for no_equipment mode: 5\n"), std::string::npos);
    // The class line lists each stem together with its _calibrated form, so press.csv alone prints
    // both 'press' and 'press_calibrated'.
    EXPECT_NE(out.find("Pose Classes for equipment mode: ['press', 'press_calibrated']\n"
                       "Number of samples for equipment mode: 4\n"),
              std::string::npos)
        << out;
    // The no_equipment mode is loaded and printed before the equipment mode.
    EXPECT_LT(out.find("no_equipment"), out.find("for equipment"));
    // After loading, selected_pose_classes holds the class list of the equipment mode, which is
    // loaded last.
    EXPECT_EQ(classifier.selected_pose_classes,
              (std::vector<std::string>{"press", "press_calibrated"}));
}

// With the used set {"walk_calibrated"}, only walk_calibrated.csv is read, and its single row
// joins class walk. The empty equipment folder still prints an empty class list and a count of 0.
TEST_F(SampleFiles, UsedExercisesLimitTheFilesAndAnEmptyFolderPrintsNoClasses) {
    dir.write("no_equipment", "idle.csv", standing);
    dir.write("no_equipment", "walk.csv", left_up);
    dir.write("no_equipment", "walk_calibrated.csv", left_up);
    ::testing::internal::CaptureStdout();
    const PoseClassification classifier(std::unordered_set<std::string>{"walk_calibrated"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(classifier.no_equipment_pose_samples().size(), 1U);
    EXPECT_EQ(classifier.no_equipment_pose_samples()[0].class_name, "walk");
    EXPECT_NE(out.find("Pose Classes for equipment mode: []\nNumber of samples for equipment "
                       "mode: 0\n"),
              std::string::npos)
        << out;
}

// The name field becomes "a, ""b""": quoted, with a comma and doubled quotes inside. The first
// number is also wrapped in quotes. The loader must return the name as a, "b".
TEST_F(SampleFiles, QuotedFieldsAreRead) {
    // The name quoted with a comma and a doubled quote inside, one number quoted.
    std::string row = standing;
    row.replace(0, 1, "\"a, \"\"b\"\"\"");
    // comma is the first comma after the name's closing quote, and next is the comma after the
    // first number.
    const auto comma = row.find(',', row.find_last_of('"'));
    const auto next = row.find(',', comma + 1);
    row = row.substr(0, comma + 1) + "\"" + row.substr(comma + 1, next - comma - 1) + "\"" +
          row.substr(next);
    dir.write("no_equipment", "idle.csv", row);
    ::testing::internal::CaptureStdout();
    const PoseClassification classifier;
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(classifier.no_equipment_pose_samples().size(), 1U);
    EXPECT_EQ(classifier.no_equipment_pose_samples()[0].name, "a, \"b\"");
}

// A full row has 99 numbers (33 x 3). Dropping the trailing newline and appending ",1" gives 100;
// cutting at the last comma gives 98. nan, a leading space and 1e39 are all rejected as fields.
TEST_F(SampleFiles, BadRowsFailTheLoadNamingFileLineAndReason) {
    const std::string numbers = standing.substr(standing.find(','));  // ",x,y,z,...\n"
    const std::string zero_size = csv_row("z", LandmarkArray(33, {4.0F, 4.0F, 0.0F}));
    struct Case {
        std::string rows;
        std::string reason;
    };
    const Case cases[] = {
        {"\nbad" + numbers.substr(0, numbers.size() - 1) + ",1\n", "got 100 numbers"},
        {standing + "bad" + numbers.substr(0, numbers.rfind(',')) + "\n", "got 98 numbers"},
        {"bad,abc" + numbers.substr(numbers.find(',', 1)), "field 2 is not a number: \"abc\""},
        {"bad,nan" + numbers.substr(numbers.find(',', 1)), "field 2 is not a number"},
        {"bad, 1" + numbers.substr(numbers.find(',', 1)), "field 2 is not a number"},
        {"bad,1e39" + numbers.substr(numbers.find(',', 1)), "field 2 is out of range"},
        {zero_size, "the pose size is 0"},
        {"\"open" + numbers, "a quoted field is not closed"},
    };
    // Each case rewrites idle.csv. The error must name the file path, the line and the reason.
    for (const auto& c : cases) {
        dir.write("no_equipment", "idle.csv", c.rows);
        ::testing::internal::CaptureStdout();
        try {
            const PoseClassification classifier;
            ::testing::internal::GetCapturedStdout();
            ADD_FAILURE() << "loaded: " << c.reason;
        } catch (const ValueError& e) {
            const std::string out = ::testing::internal::GetCapturedStdout();
            const std::string what = e.what();
            EXPECT_NE(what.find((dir.body() / "no_equipment" / "idle.csv").string()),
                      std::string::npos)
                << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
            const bool second_line = c.rows.front() == '\n' || c.rows.rfind(standing, 0) == 0;
            EXPECT_NE(what.find(second_line ? " line 2:" : " line 1:"), std::string::npos) << what;
            // The class line comes before any row is read; the count line never comes.
            EXPECT_NE(out.find("Pose Classes for no_equipment mode: ['idle', 'idle_calibrated']"),
                      std::string::npos);
            EXPECT_EQ(out.find("Number of samples"), std::string::npos);
        }
    }
}

// Removing the equipment folder makes construction throw FileNotFoundError.
TEST_F(SampleFiles, AMissingModeFolderFailsTheLoad) {
    std::filesystem::remove_all(dir.body() / "equipment");
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(PoseClassification{}, FileNotFoundError);
    ::testing::internal::GetCapturedStdout();
}

// ---- the vote --------------------------------------------------------------------------------

PoseSample sample(const std::string& class_name, const LandmarkArray& pose) {
    // One static embedder serves every sample. Its result is dereferenced without a check, so each
    // pose passed here must be usable.
    static const FullBodyPoseEmbedder embedder;
    return {class_name + "_sample", pose, class_name, *embedder(pose)};
}

class Vote : public ::testing::Test {
  protected:
    SampleDataDir dir;
    const LandmarkArray standing = to_array(figure());
    const LandmarkArray left_up = to_array(figure(0.9, 0.0));
    const LandmarkArray right_up = to_array(figure(0.0, 0.9));
};

// The mode is read on every call. Only the exact value "equipment" selects the equipment samples;
// "Equipment" or any other value selects no_equipment. One sample per mode gives a single vote.
TEST_F(Vote, TheModeSettingPicksTheSamplesOnEveryCall) {
    const PoseClassification classifier({sample("walk", left_up)}, {sample("press", left_up)});
    struct Case {
        std::string mode;
        std::string winner;
    };
    for (const auto& c : {Case{"equipment", "press"}, Case{"no_equipment", "walk"},
                          Case{"Equipment", "walk"}, Case{"anything", "walk"}}) {
        Config::instance().get_editor().update("modules/body/mode", c.mode);
        EXPECT_EQ(*classifier(standing), (VoteMap{{c.winner, 1}})) << c.mode;
    }
}

// Six idle samples are at distance 0 and three walk_left samples are close. Two equally distant
// walk_right samples compete for the tenth vote, and the one loaded earlier takes it.
TEST_F(Vote, TenNearestVoteAndEarlierSamplesWinTies) {
    const LandmarkArray slight = to_array(figure(0.3, 0.0));
    std::vector<PoseSample> samples;
    for (int i = 0; i < 6; ++i) samples.push_back(sample("idle", standing));
    for (int i = 0; i < 3; ++i) samples.push_back(sample("walk_left", slight));
    // Two equal distances compete for the tenth place: the sample loaded first wins it.
    samples.push_back(sample("walk_right", right_up));
    samples.push_back(sample("walk_right_later", right_up));
    const PoseClassification classifier(samples, {});
    const auto votes = classifier(standing);
    ASSERT_TRUE(votes.has_value());
    const int total = std::accumulate(votes->begin(), votes->end(), 0,
                                      [](int n, const auto& kv) { return n + kv.second; });
    EXPECT_EQ(total, 10);
    EXPECT_EQ(*votes, (VoteMap{{"idle", 6}, {"walk_left", 3}, {"walk_right", 1}}));
    EXPECT_FALSE(votes->contains("walk_right_later"));
}

// A used set passed in gets "idle" added, and only classes in that set vote, so squat is excluded.
// Without a set, all three samples vote. A set holding only "jump" still lets idle vote, and an
// empty classifier returns an empty map.
TEST_F(Vote, TheUsedSetGetsIdleAndLimitsTheVoters) {
    const PoseClassification classifier(
        {sample("idle", left_up), sample("walk_left", standing), sample("squat", standing)}, {});
    std::unordered_set<std::string> used = {"walk_left"};
    EXPECT_EQ(*classifier(standing, &used), (VoteMap{{"walk_left", 1}, {"idle", 1}}));
    EXPECT_TRUE(used.contains("idle"));

    std::unordered_set<std::string> none;
    EXPECT_EQ(*classifier(standing, &none), (VoteMap{{"idle", 1}}));
    EXPECT_EQ(none, (std::unordered_set<std::string>{"idle"}));

    EXPECT_EQ(*classifier(standing), (VoteMap{{"idle", 1}, {"walk_left", 1}, {"squat", 1}}));
    std::unordered_set<std::string> other = {"jump"};
    const PoseClassification empty({}, {});
    EXPECT_TRUE(empty(standing, &other)->empty());
    EXPECT_TRUE(classifier(standing, &other)->contains("idle"));
}

// A pose of 33 identical points has no embedding, so the result is nullopt and idle is not added
// to the used set.
TEST_F(Vote, AnUnusablePoseVotesNothingAndLeavesTheSetAlone) {
    const PoseClassification classifier({sample("idle", standing)}, {});
    std::unordered_set<std::string> used = {"walk_left"};
    EXPECT_FALSE(classifier(LandmarkArray(33, {1.0F, 1.0F, 0.0F}), &used).has_value());
    EXPECT_EQ(used, (std::unordered_set<std::string>{"walk_left"}));
}

// Clearing the mode setting does not affect construction. The KeyError comes only when the
// classifier is called.
TEST_F(Vote, AMissingModeSettingIsAKeyError) {
    testing::override_setting(dir.data(), "modules/body/mode", nullptr);
    const PoseClassification classifier({sample("idle", standing)}, {});
    EXPECT_THROW((void)classifier(standing), KeyError);
}

}  // namespace
}  // namespace vantor::pose_classification_test
