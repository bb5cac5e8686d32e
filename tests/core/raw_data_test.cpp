// The landmark data of one frame: storing, sharing and merging per-body-part landmark maps.
#include "core/raw_data.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace vantor::raw_data_test {
namespace {

using Names = std::unordered_set<std::string>;

// A fresh object has no body parts. Every lookup of an absent part answers a null map pointer or
// an empty optional; none of them throws.
TEST(RawData, NewObjectAnswersNoValue) {
    RawData data;
    EXPECT_TRUE(data.get_bodyparts().empty());
    EXPECT_EQ(data.get_data("Left"), nullptr);
    EXPECT_FALSE(data.get_landmark("Left", "wrist").has_value());
}

TEST(RawData, RepeatedLandmarkReplacesAndKeepsInsertionOrder) {
    RawData data;
    data.add_landmark("Left", "wrist", std::vector<double>{1, 2});
    data.add_landmark("Left", "index_tip", std::vector<double>{3, 4, 5});
    // Adding wrist a second time overwrites its coordinates where it stands. The map keeps two
    // entries with wrist still first, so the order is that of first insertion.
    data.add_landmark("Left", "wrist", std::vector<double>{6, 7});

    EXPECT_EQ(data.get_bodyparts(), Names{"Left"});
    EXPECT_EQ(data.get_landmark("Left", "wrist"), (std::vector<double>{6, 7}));
    // A missing landmark of a known part and a landmark of an unknown part both answer an empty
    // optional.
    EXPECT_FALSE(data.get_landmark("Left", "thumb_tip").has_value());
    EXPECT_FALSE(data.get_landmark("Right", "wrist").has_value());

    auto map = data.get_data("Left");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->size(), 2u);
    EXPECT_EQ(map->begin()->first, "wrist");
    EXPECT_EQ(std::next(map->begin())->first, "index_tip");
}

TEST(RawData, SpeechPhraseIsALandmarkWithoutCoordinates) {
    RawData data;
    // A null coordinate vector still creates the key, so the phrase shows up when the map is
    // iterated.
    data.add_landmark("speech", "scroll down", std::nullopt);
    auto map = data.get_data("speech");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->size(), 1u);
    EXPECT_EQ(map->begin()->first, "scroll down");
    // get_landmark cannot tell a valueless landmark from a missing one; only the map from get_data
    // shows that the key exists.
    EXPECT_FALSE(data.get_landmark("speech", "scroll down").has_value());
}

TEST(RawData, CombineSharesTheOtherMapsWithoutCopying) {
    RawData frame, hand, empty;
    frame.add_landmark("head", "nose", std::vector<double>{1, 1});
    hand.add_landmark("Left", "wrist", std::vector<double>{0.5, 0.5});
    hand.add_landmark("Right", "wrist", std::vector<double>{0.2, 0.2});

    frame.combine(hand);
    // Combining with an object that holds no body parts adds nothing.
    frame.combine(empty);

    EXPECT_EQ(frame.get_bodyparts(), (Names{"head", "Left", "Right"}));
    // Pointer equality shows that combine puts the other object's map itself into this one, not a
    // copy of it.
    EXPECT_EQ(frame.get_data("Left"), hand.get_data("Left"));  // the very same map object
    EXPECT_EQ(frame.get_data("Right"), hand.get_data("Right"));
}

TEST(RawData, CombineWithAnOverlappingBodyPartFailsAndChangesNothing) {
    RawData frame, other;
    frame.add_landmark("head", "nose", std::vector<double>{1, 1});
    other.add_landmark("body", "nose", std::vector<double>{2, 2});
    other.add_landmark("head", "chin", std::vector<double>{3, 3});
    const auto own_head = frame.get_data("head");

    try {
        // Only head overlaps, yet the whole merge is rejected before any map is taken: body is not
        // added either, as the checks after the catch show.
        frame.combine(other);
        FAIL() << "combine accepted a body part present in both";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(),
                     "Attempt to combine two RawData instances that contain the same body parts");
    }
    EXPECT_EQ(frame.get_bodyparts(), Names{"head"});
    EXPECT_EQ(frame.get_data("head"), own_head);
    EXPECT_FALSE(frame.get_landmark("head", "chin").has_value());
}

}  // namespace
}  // namespace vantor::raw_data_test
