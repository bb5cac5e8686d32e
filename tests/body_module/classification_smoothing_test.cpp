// The exponentially weighted average over the last ten vote maps.
#include "body_module/classification/classification_smoothing.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantor::classification_smoothing_test {
namespace {

// Runs every input through the same smoother in order and keeps only the last result, so each case
// checks the state left after all of its inputs.
SmoothedScores feed(EMASmoothing& smoother, const std::vector<VoteMap>& inputs) {
    SmoothedScores last;
    for (const auto& input : inputs) last = smoother(input);
    return last;
}

TEST(EMASmoothing, StartsEmptyWithItsConstants) {
    const EMASmoothing smoother;
    EXPECT_EQ(smoother.window_size, 10);
    EXPECT_DOUBLE_EQ(smoother.alpha, 0.3);
    EXPECT_TRUE(smoother.window_data.empty());
}

// Weights fall by 0.7 per step back in time and the sum is divided by the weights of all stored
// inputs. Two inputs give (6 + 0.7*4)/1.7 ≈ 5.18. Empty maps still count in the divisor: two empty
// calls and then a 10 give 10/(1 + 0.7 + 0.49) = 10/2.19.
TEST(EMASmoothing, WeighsNewerInputsMoreAndCountsMissingClassesAsZero) {
    struct Case {
        const char* what;
        std::vector<VoteMap> inputs;  // oldest first
        SmoothedScores expected;
    };
    const std::vector<Case> cases = {
        {"first call", {{{"a", 7}, {"b", 3}}}, {{"a", 7.0}, {"b", 3.0}}},
        {"two inputs", {{{"a", 4}}, {{"a", 6}}}, {{"a", (6 + 0.7 * 4) / 1.7}}},
        {"newest only", {{}, {}, {{"a", 10}}}, {{"a", 10 / 2.19}}},
        {"newest and oldest", {{{"a", 10}}, {}, {{"a", 10}}}, {{"a", (10 + 0.49 * 10) / 2.19}}},
        {"empty input, nothing stored", {{}}, {}},
        {"empty input after votes", {{{"a", 10}}, {}}, {{"a", 0.7 * 10 / 1.7}}},
    };
    // Each case starts from a fresh smoother, so no case sees another's window.
    for (const auto& c : cases) {
        EMASmoothing smoother;
        const auto result = feed(smoother, c.inputs);
        ASSERT_EQ(result.size(), c.expected.size()) << c.what;
        for (const auto& [name, score] : c.expected) {
            EXPECT_NEAR(result.at(name), score, 1e-12) << c.what;
        }
    }
}

// Ten inputs have weights 0.7^0 to 0.7^9, which sum to (1 - 0.7^10)/0.3 ≈ 3.2391749. The oldest
// input gets 0.7^9 ≈ 0.0403536 of that sum.
TEST(EMASmoothing, KeepsTenInputsSoAClassFadesOutAfterTenCalls) {
    EMASmoothing smoother;
    std::vector<VoteMap> inputs = {{{"old", 10}}};
    for (int i = 0; i < 9; ++i) inputs.push_back({{"new", 10}});
    auto result = feed(smoother, inputs);
    EXPECT_EQ(smoother.window_data.size(), 10U);
    EXPECT_NEAR(result.at("old"), 10 * 0.040353607 / 3.2391749, 1e-6);
    EXPECT_NEAR(result.at("new"), 10.0 * (3.2391749 - 0.040353607) / 3.2391749, 1e-6);

    // The window stays at ten, so the first input drops out. All ten stored inputs now score 10,
    // and the weighted average is exactly 10.
    result = smoother({{"new", 10}});  // the eleventh call: the first input has no influence
    EXPECT_EQ(smoother.window_data.size(), 10U);
    EXPECT_FALSE(result.contains("old"));
    EXPECT_NEAR(result.at("new"), 10.0, 1e-12);  // the same score in all ten inputs
    EXPECT_EQ(smoother.window_data.front(), (VoteMap{{"new", 10}}));
}

}  // namespace
}  // namespace vantor::classification_smoothing_test
