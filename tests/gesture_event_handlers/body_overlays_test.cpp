// The exercise counters and the hit-target circles of the preview: what each call sends, what is
// kept across a clear, and that a failed set of circles changes nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "gesture_event_handlers/body_actions_test_support.hpp"
#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"
#include "tools/config.hpp"
#include "tools/display_elements/exercise_display_element.hpp"
#include "tools/display_elements/extremity_circles_element.hpp"

namespace vantor::body_overlays_test {
namespace {

using Strings = std::vector<std::string>;
using Names = std::vector<std::string>;
using nlohmann::ordered_json;

// Copies each key and value of a recorded send into the DisplayArgs form that an element's update
// takes, so a test can feed an element exactly what an overlay sent.
DisplayArgs as_display_args(const ValueDict& args) {
    DisplayArgs out;
    for (const auto& [key, value] : args) out.emplace_back(key, DisplayArg(value));
    return out;
}

// Each test gets one ExerciseDisplay sending to a fresh OverlayView, so view->counters holds every
// counter map it sent, in order.
class ExerciseDisplayTest : public ::testing::Test {
  protected:
    std::shared_ptr<testing::OverlayView> view = std::make_shared<testing::OverlayView>();
    ExerciseDisplay display{view};
};

TEST_F(ExerciseDisplayTest, CountersFollowTheListThenTheUpdatesInOrder) {
    display.set_exercise_display(Names{"A", "B"});
    // A listed name keeps its position and only its count changes, giving "A:0 B:3".
    display.update_exercise_repeats("B", 3);
    // A name not listed goes at the end; a missing name or count sends nothing.
    display.update_exercise_repeats("C", 1);
    display.update_exercise_repeats(std::nullopt, 4);
    display.update_exercise_repeats("A", std::nullopt);
    // Five calls give three entries: the set sends "A:0 B:0", the updates of B and C add one each,
    // and the two calls with nullopt add none.
    EXPECT_EQ(view->counters, (Strings{"A:0 B:0", "A:0 B:3", "A:0 B:3 C:1"}));
    // Setting again resets every count and drops the names added by updates.
    display.set_exercise_display(Names{"B", "A", "B"});
    EXPECT_EQ(view->counters.back(), "B:0 A:0");
    // An empty list still sends, and its map renders as the empty text.
    display.set_exercise_display(Names{});
    EXPECT_EQ(view->counters.back(), "");
    // Every send was a single map under the counters key, so nothing was recorded under other.
    EXPECT_TRUE(view->other.empty());
}

TEST_F(ExerciseDisplayTest, AClearKeepsTheListAndTheCounts) {
    display.set_exercise_display(Names{"A", "B"});
    display.update_exercise_repeats("A", 2);
    // A clear sends an empty map, but the next update shows that the list and A's count of 2 were
    // kept.
    display.clear_exericse_display();
    EXPECT_EQ(view->counters.back(), "");
    display.update_exercise_repeats("B", 5);
    EXPECT_EQ(view->counters.back(), "A:2 B:5");
    display.clear_exericse_display();
    // Without names the kept list is reused, even after a clear, and every count goes back to
    // zero.
    display.set_exercise_display();
    EXPECT_EQ(view->counters.back(), "A:0 B:0");
}

TEST_F(ExerciseDisplayTest, SettingWithoutNamesBeforeAnyListIsAnError) {
    // No list has been kept yet, so the no-argument form throws before anything is sent.
    EXPECT_THROW(display.set_exercise_display(), RuntimeError);
    EXPECT_TRUE(view->counters.empty());
    display.set_exercise_display(Names{"squat"});
    EXPECT_EQ(view->counters, Strings{"squat:0"});
}

TEST_F(ExerciseDisplayTest, TheElementDrawsWhatIsSent) {
    display.set_exercise_display(Names{"squat", "walking"});
    display.update_exercise_repeats("walking", 7);
    ExerciseDisplayElement element;
    // The element parses the last map sent; its exercise_repeats keeps the sent order and holds
    // each count as a 64-bit whole number.
    element.update(as_display_args(view->sends.back().second));
    EXPECT_EQ(element.exercise_repeats(),
              (std::vector<std::pair<std::string, std::int64_t>>{{"squat", 0}, {"walking", 7}}));
}

// SetUp writes six triggers under body_gestures/extremity_triggers: A with a whole centre, B with
// a fractional x, and four whose coordinates are absent, too long, partly text or not a list, for
// the failure test.
class ExtremityCirclesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data.set("body_gestures/extremity_triggers",
                 ordered_json{{"A", {{"coordinates", {10, 20}}, {"activated", true}}},
                              {"B", {{"coordinates", {30.5, 40}}, {"activated", false}}},
                              {"no_coordinates", {{"activated", true}}},
                              {"three", {{"coordinates", {1, 2, 3}}, {"activated", true}}},
                              {"text", {{"coordinates", {1, "2"}}, {"activated", true}}},
                              {"not_a_list", {{"coordinates", 5}, {"activated", true}}}});
    }
    testing::HandlerData data;
    std::shared_ptr<testing::OverlayView> view = std::make_shared<testing::OverlayView>();
    ExtremityCircles circles{view};
};

TEST_F(ExtremityCirclesTest, CirclesShowTheConfiguredCentresAndTheLastStateOfEach) {
    // Each circle's text is its configured centre, "+" or "-" for activated, then the count; B's
    // 30.5 keeps its point while A's whole numbers print without one.
    circles.set_extremity_circles_dict(Names{"A", "B"});
    circles.update_extremity_circle("A", 2, true);
    // An update replaces the target's state outright: A shows -3 after +2, not a sum.
    circles.update_extremity_circle("A", 3, false);
    circles.update_extremity_circle("B", 1, true);
    // A name alone resets the target to inactive with 0.
    circles.update_extremity_circle("B");
    EXPECT_EQ(view->circles, (Strings{"A[10,20]-0 B[30.5,40]-0", "A[10,20]+2 B[30.5,40]-0",
                                      "A[10,20]-3 B[30.5,40]-0", "A[10,20]-3 B[30.5,40]+1",
                                      "A[10,20]-3 B[30.5,40]-0"}));
    // A target the list does not hold has no centre: ignored, nothing sent.
    circles.update_extremity_circle("no_coordinates", 1, true);
    circles.update_extremity_circle("left_walking", 1, true);
    // Five entries: one from the set and four from the updates of A and B; the two calls above
    // added none.
    EXPECT_EQ(view->circles.size(), 5u);
    // An empty list sends an empty map.
    circles.set_extremity_circles_dict(Names{});
    EXPECT_EQ(view->circles.back(), "");
}

TEST_F(ExtremityCirclesTest, SettingAgainResetsAndRereadsTheCentresAClearKeepsThem) {
    // The repeated "A" is kept once, so the list is A then B.
    circles.set_extremity_circles_dict(Names{"A", "B", "A"});
    circles.update_extremity_circle("B", 4, true);
    // A clear sends an empty map, yet the next update still shows B's earlier +4.
    circles.clear_extremity_circles();
    EXPECT_EQ(view->circles.back(), "");
    circles.update_extremity_circle("A", 1, true);
    EXPECT_EQ(view->circles.back(), "A[10,20]+1 B[30.5,40]+4");
    // Without names the kept centres are used, unread; with names they are read again.
    Config::instance().get_editor().update("body_gestures/extremity_triggers/A/coordinates",
                                           ordered_json{100, 200});
    // The edited centre of A is not used here: the kept 10,20 remains and every state resets to
    // -0.
    circles.set_extremity_circles_dict();
    EXPECT_EQ(view->circles.back(), "A[10,20]-0 B[30.5,40]-0");
    // Passing names rereads the settings, so A now shows 100,200, and the order follows the new
    // list.
    circles.set_extremity_circles_dict(Names{"B", "A"});
    EXPECT_EQ(view->circles.back(), "B[30.5,40]-0 A[100,200]-0");
}

TEST_F(ExtremityCirclesTest, AFailedSetChangesNothing) {
    circles.set_extremity_circles_dict(Names{"A"});
    circles.update_extremity_circle("A", 2, true);
    // Each case pairs a list that must be refused with a check of the error it raises.
    struct Case {
        Names names;
        std::function<void(const Error&)> check;
    };
    const auto is_key_error = [](const Error& e) {
        EXPECT_NE(dynamic_cast<const KeyError*>(&e), nullptr) << e.what();
    };
    // A centre that is present but not two numbers raises a ValueError whose message names
    // "coordinates".
    const auto is_value_error = [](const Error& e) {
        EXPECT_NE(dynamic_cast<const ValueError*>(&e), nullptr) << e.what();
        EXPECT_NE(std::string(e.what()).find("coordinates"), std::string::npos);
    };
    // Bad entries sit both after and before the good B, and each case must be refused as a whole.
    const Case cases[] = {
        {{"B", "missing"},
         [&](const Error& e) {
             is_key_error(e);
             EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
         }},
        {{"B", "no_coordinates"},
         [&](const Error& e) {
             is_key_error(e);
             EXPECT_NE(std::string(e.what()).find("coordinates"), std::string::npos);
         }},
        {{"B", "three"}, is_value_error},
        {{"text", "B"}, is_value_error},
        {{"not_a_list"}, is_value_error},
    };
    // Each case must throw; a normal return reaches ADD_FAILURE, which names the last entry of the
    // list.
    for (const Case& c : cases) {
        try {
            circles.set_extremity_circles_dict(c.names);
            ADD_FAILURE() << c.names.back() << " was accepted";
        } catch (const Error& e) {
            c.check(e);
        }
    }
    // None of the refused lists reached the view: only the two sends from before the loop remain.
    EXPECT_EQ(view->circles, (Strings{"A[10,20]-0", "A[10,20]+2"}));
    // The kept centres are still the last good list's.
    circles.set_extremity_circles_dict();
    EXPECT_EQ(view->circles.back(), "A[10,20]-0");
    // A missing settings object is the path error, and changes nothing either.
    data.set("body_gestures", ordered_json::object());
    try {
        circles.set_extremity_circles_dict(Names{"B"});
        ADD_FAILURE() << "no settings accepted";
    } catch (const KeyError& e) {
        // Here the message is the bare path error, with no target name in it.
        EXPECT_STREQ(e.what(), "JSON path does not exist");
    }
    circles.set_extremity_circles_dict();
    // Even after the path error, the kept list is still A alone.
    EXPECT_EQ(view->circles.back(), "A[10,20]-0");
}

TEST_F(ExtremityCirclesTest, SettingWithoutNamesBeforeAnyListIsAnError) {
    // With no list kept, the no-argument form throws and sends nothing.
    EXPECT_THROW(circles.set_extremity_circles_dict(), RuntimeError);
    EXPECT_TRUE(view->circles.empty());
}

TEST_F(ExtremityCirclesTest, TheElementDrawsWhatIsSent) {
    circles.set_extremity_circles_dict(Names{"A", "B"});
    circles.update_extremity_circle("B", 3, true);
    ExtremityCirclesElement element;
    element.update(as_display_args(view->sends.back().second));
    ASSERT_EQ(element.circles().size(), 2u);
    EXPECT_EQ(element.circles()[0].centre, cv::Point(10, 20));
    EXPECT_FALSE(element.circles()[0].activated);
    // The element's integer point holds 30 for the sent 30.5.
    EXPECT_EQ(element.circles()[1].centre, cv::Point(30, 40));
    EXPECT_TRUE(element.circles()[1].activated);
    // B's activation and count come from its last update.
    EXPECT_EQ(element.circles()[1].repeats, 3);
}

}  // namespace
}  // namespace vantor::body_overlays_test
