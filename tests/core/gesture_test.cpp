// Requirements, the factory that checks them and the live gesture it creates.
#include "core/gesture.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/gesture_factory.hpp"
#include "support/core_fakes.hpp"
#include "support/fake_clock.hpp"

namespace vantor::gesture_test {
namespace {

using testing::FakePosition;
using State = std::optional<bool>;

// Four entries with one exact duplicate leave three. Entries with the same name but different
// states stay distinct.
TEST(Primitive, EqualityAndHashUseBothFields) {
    PrimitiveSet set{{"pinch", true}, {"pinch", true}, {"pinch", false}, {"open", true}};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ((Primitive{"pinch", true}), (Primitive{"pinch", true}));
    EXPECT_NE((Primitive{"pinch", true}), (Primitive{"pinch", false}));
}

class GestureTest : public ::testing::Test {
  protected:
    // A single tracker named Left, with FakePosition positions, is shared by every step of a test.
    std::shared_ptr<PositionTracker> tracker =
        std::make_shared<PositionTracker>("Left", position_factory_of<FakePosition>());

    // Each named state becomes a landmark of the Left tracker: true as {1.0}, false as {0.0}, and
    // nullopt as no coordinates. The tracker is then updated with that data.
    void frame(const std::map<std::string, State>& states) {
        RawData data;
        for (const auto& [name, state] : states) {
            data.add_landmark("Left", name,
                              state ? Coordinates{{*state ? 1.0 : 0.0}} : std::nullopt);
        }
        tracker->update(data);
    }
    static GestureFactory factory(PrimitiveSet primitives) {
        return GestureFactory("pinch", base_gesture_class(), std::move(primitives));
    }
};

// Before any frame, and again after a reset, the tracker has no position, so the factory returns
// nullptr.
TEST_F(GestureTest, FactoryWithoutATrackerPositionCreatesNothing) {
    auto f = factory({});
    EXPECT_EQ(f.update(tracker), nullptr);
    frame({});
    tracker->reset();
    EXPECT_EQ(f.update(tracker), nullptr);
}

// Each required state must match exactly. A value that was not computed matches neither true nor
// false, a name the position lacks fails, and conflicting requirements on one name can never all
// hold.
TEST_F(GestureTest, FactoryRequiresEveryStateExactly) {
    struct Case {
        PrimitiveSet requirements;
        std::map<std::string, State> frame;
        bool creates;
    };
    const std::vector<Case> cases = {
        {{}, {}, true},
        {{{"a", true}}, {{"a", true}}, true},
        {{{"a", true}, {"b", false}}, {{"a", true}, {"b", false}}, true},
        {{{"a", true}, {"b", false}}, {{"a", true}, {"b", true}}, false},
        {{{"a", true}}, {{"a", std::nullopt}}, false},   // not computed is not true
        {{{"a", false}}, {{"a", std::nullopt}}, false},  // ... nor false
        {{{"a", false}}, {}, false},                     // unknown to the position
        {{{"a", true}, {"a", false}}, {{"a", true}}, false},
    };
    // Every case updates the same tracker with its frame and builds a fresh factory.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        frame(cases[i].frame);
        EXPECT_EQ(factory(cases[i].requirements).update(tracker) != nullptr, cases[i].creates)
            << "case " << i;
    }
}

// A new gesture has zero counts, and reading the last position from its empty queue throws
// IndexError. One update after 0.25 s stores one position, and the time held is measured from
// construction.
TEST_F(GestureTest, NewGestureCountsFromZeroAndRecordsTheTrackersPositions) {
    FakeClock clock(50.0);
    ScopedClockOverride use(clock);
    frame({{"a", true}});
    auto gesture = factory({{"a", true}}).update(tracker);
    ASSERT_NE(gesture, nullptr);
    EXPECT_EQ(gesture->get_name(), "pinch");
    EXPECT_EQ(gesture->get_bodypart_name(), "Left");
    EXPECT_EQ(gesture->get_frames_held(), 0);
    EXPECT_EQ(gesture->get_frames_stored(), 0);
    EXPECT_DOUBLE_EQ(gesture->get_time_held(), 0.0);
    EXPECT_THROW(gesture->get_last_position(), IndexError);

    clock.advance(0.25);
    EXPECT_TRUE(gesture->update());
    EXPECT_EQ(gesture->get_frames_held(), 1);
    EXPECT_EQ(gesture->get_frames_stored(), 1);
    EXPECT_EQ(gesture->get_last_position(), tracker->get_current_position());
    EXPECT_DOUBLE_EQ(gesture->get_time_held(), 0.25);  // from construction, not first update
}

// Both a change to false and a change to not computed must end a gesture that was created while
// the state was true.
TEST_F(GestureTest, RecheckUsesTheRequirementsThatCreatedIt) {
    for (State changed : {State(false), State(std::nullopt)}) {
        frame({{"a", true}, {"b", false}});
        auto gesture = factory({{"a", true}, {"b", false}}).update(tracker);
        ASSERT_NE(gesture, nullptr);
        EXPECT_TRUE(gesture->update());
        frame({{"a", changed}, {"b", false}});
        EXPECT_FALSE(gesture->update());
    }
}

// After a tracker reset, update returns false, and get_last_position gives nullptr instead of the
// IndexError of an empty queue.
TEST_F(GestureTest, UpdateAfterTrackerResetStoresNoPositionAndEnds) {
    frame({{"a", true}});
    auto gesture = factory({{"a", true}}).update(tracker);
    tracker->reset();
    EXPECT_FALSE(gesture->update());
    EXPECT_EQ(gesture->get_last_position(), nullptr);
}

// With a bound of 3, five updates hold for 5 frames but store only seen[2] to seen[4]. The last n
// positions come oldest first. An n of 0 or one above the stored count returns all of them, and a
// negative n throws.
TEST_F(GestureTest, BoundedQueueKeepsTheNewestPositions) {
    Gesture gesture(
        "g", [](const auto&) { return true; }, tracker, 3);
    std::vector<std::shared_ptr<Position>> seen;
    for (int i = 0; i < 5; ++i) {
        frame({{"a", i % 2 == 0}});
        seen.push_back(tracker->get_current_position());
        gesture.update();
    }
    EXPECT_EQ(gesture.get_frames_held(), 5);
    EXPECT_EQ(gesture.get_frames_stored(), 3);
    EXPECT_EQ(gesture.get_last_n_positions(2),
              (std::vector<std::shared_ptr<Position>>{seen[3], seen[4]}));
    const std::vector<std::shared_ptr<Position>> stored{seen[2], seen[3], seen[4]};
    EXPECT_EQ(gesture.get_last_n_positions(10), stored);
    EXPECT_EQ(gesture.get_last_n_positions(0), stored);
    EXPECT_THROW(gesture.get_last_n_positions(-1), ValueError);
}

// Without a bound, all 40 positions are kept. A bound of 0 or below is refused at construction
// with ValueError.
TEST_F(GestureTest, UnboundedQueueKeepsEveryPositionAndBadBoundsAreRefused) {
    Gesture gesture(
        "g", [](const auto&) { return true; }, tracker);
    for (int i = 0; i < 40; ++i) {
        frame({});
        gesture.update();
    }
    EXPECT_EQ(gesture.get_frames_stored(), 40);
    for (int bound : {0, -2}) {
        EXPECT_THROW(Gesture(
                         "g", [](const auto&) { return true; }, tracker, bound),
                     ValueError);
    }
}

}  // namespace
}  // namespace vantor::gesture_test
