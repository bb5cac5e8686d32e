// Positions and the tracker that reports which primitive states changed between frames.
#include "core/position_tracker.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "support/core_fakes.hpp"

namespace vantor::position_tracker_test {
namespace {

using testing::FakePosition;
using Names = std::unordered_set<std::string>;

TEST(Position, BaseOperationsAndTheAbstractClassAreNotImplemented) {
    struct Bare : Position {};
    Bare bare;
    EXPECT_THROW(bare.get_primitive("x"), NotImplementedError);
    EXPECT_THROW(bare.get_landmark("x"), NotImplementedError);
    EXPECT_THROW(bare.get_primitives_names(), NotImplementedError);
    // The abstract factory throws even for a null landmark map and no used names.
    EXPECT_THROW(abstract_position_factory()(nullptr, std::nullopt), NotImplementedError);
}

class TrackerTest : public ::testing::Test {
  protected:
    // Tracks body part "Left", building FakePosition objects from each frame's data.
    PositionTracker tracker{"Left", position_factory_of<FakePosition>()};

    // One frame in which "Left" has exactly these primitive states.
    Names frame(const std::map<std::string, std::optional<bool>>& states,
                const std::optional<Names>& used = std::nullopt) {
        // A nullopt state adds the primitive with no coordinates; a name left out of states is not
        // added at all. true is written as 1.0 and false as 0.0.
        RawData data;
        for (const auto& [name, state] : states) {
            data.add_landmark("Left", name,
                              state ? Coordinates{{*state ? 1.0 : 0.0}} : std::nullopt);
        }
        return tracker.update(data, used);
    }
};

TEST_F(TrackerTest, NewTrackerHasItsNameAndNoPosition) {
    EXPECT_EQ(tracker.get_name(), "Left");
    EXPECT_EQ(tracker.get_current_position(), nullptr);
    // A fresh tracker has nothing to report on reset.
    EXPECT_TRUE(tracker.reset().empty());
}

TEST_F(TrackerTest, FirstUpdateReportsEveryNameEvenWithoutData) {
    EXPECT_EQ(tracker.update(RawData{}, Names{"a", "b"}), (Names{"a", "b"}));
    auto position = tracker.get_current_position();
    ASSERT_NE(position, nullptr);  // built although the body part was not detected
    EXPECT_FALSE(position->get_primitive("a").has_value());
}

TEST_F(TrackerTest, ReportsOnlyChangesComparingThreeStates) {
    // No value counts as a third state, distinct from both true and false.
    const Names used{"a", "b", "c"};
    frame({{"a", true}, {"b", false}, {"c", std::nullopt}}, used);
    EXPECT_TRUE(frame({{"a", true}, {"b", false}, {"c", std::nullopt}}, used).empty());
    // true -> not computed, not computed -> false, false stays false.
    EXPECT_EQ(frame({{"a", std::nullopt}, {"b", false}, {"c", false}}, used), (Names{"a", "c"}));
    // The body part leaves the frame: computed primitives become no value.
    EXPECT_EQ(frame({}, used), (Names{"b", "c"}));
}

TEST_F(TrackerTest, NamesReportedByOnlyOnePositionCountAsChanged) {
    // Only "a" is used here; the next frame adds "b".
    frame({{"a", true}, {"b", true}}, Names{"a"});
    // b is used only by the new position, so it counts as changed although its value is the same.
    EXPECT_EQ(frame({{"a", true}, {"b", true}}, Names{"a", "b"}), Names{"b"});
    // a is now used only by the old position.
    EXPECT_EQ(frame({{"a", true}, {"b", true}}, Names{"b"}), Names{"a"});
}

TEST_F(TrackerTest, ResetReportsTheLastNamesOnceAndTheNextUpdateStartsAfresh) {
    frame({{"a", true}, {"b", false}});
    // With no used set given, reset reports every primitive the last position had, here a and b.
    EXPECT_EQ(tracker.reset(), (Names{"a", "b"}));
    EXPECT_EQ(tracker.get_current_position(), nullptr);
    EXPECT_TRUE(tracker.reset().empty());
    // After a reset, the next update reports everything again, as a first update does.
    EXPECT_EQ(frame({{"a", true}, {"b", false}}), (Names{"a", "b"}));
}

TEST_F(TrackerTest, PassesTheBodyPartsOwnMapAndTheUsedNames) {
    RawData data;
    data.add_landmark("Left", "a", std::vector<double>{1});
    data.add_landmark("Right", "b", std::vector<double>{1});
    tracker.update(data, Names{"a"});
    auto position = std::dynamic_pointer_cast<FakePosition>(tracker.get_current_position());
    ASSERT_NE(position, nullptr);
    // The position gets only Left's own landmark map; Right's data is not passed.
    EXPECT_EQ(position->landmarks(), data.get_data("Left"));
    EXPECT_EQ(position->used(), Names{"a"});
}

TEST(PositionTracker, AFailingPositionLeavesTheTrackerAsItWas) {
    bool fail = false;
    // A position factory that can be made to throw on demand.
    PositionTracker tracker("head", [&](std::shared_ptr<const LandmarkMap> landmarks,
                                        const std::optional<PrimitiveNames>& used) {
        if (fail) throw ValueError("bad landmarks");
        return std::make_shared<FakePosition>(std::move(landmarks), used);
    });
    tracker.update(RawData{}, Names{"a"});
    const auto before = tracker.get_current_position();
    fail = true;
    EXPECT_THROW(tracker.update(RawData{}, Names{"a"}), ValueError);
    // The tracker keeps its previous position object after the factory throws.
    EXPECT_EQ(tracker.get_current_position(), before);
}

}  // namespace
}  // namespace vantor::position_tracker_test
