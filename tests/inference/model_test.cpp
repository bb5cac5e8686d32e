// The real hand and pose models: declared tensors, and the fast executor against the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "inference/network.hpp"
#include "model_files.hpp"

namespace vantor::inference::model_test {
namespace {

using testing::fixed_input;
using vantor::testing::mediapipe_model;

// One model to check: its file name, the shape its single input must declare, and its outputs in
// declared order, each with the name and shape the fast network must report.
struct ModelCase {
    const char* name;
    std::vector<int> input;
    std::vector<std::pair<const char*, std::vector<int>>> outputs;
};

// Lets gtest print a case as its model name instead of dumping the struct's bytes.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

// The static vector is built on the first call only, when ValuesIn reads it at registration, and
// stays alive for every test after. The local output lists are copied into it, so models of one
// family can share one list.
const std::vector<ModelCase>& model_cases() {
    using Outputs = std::vector<std::pair<const char*, std::vector<int>>>;
    const Outputs palm = {{"Identity", {1, 2016, 18}}, {"Identity_1", {1, 2016, 1}}};
    const Outputs hand = {{"Identity", {1, 63}},
                          {"Identity_1", {1, 1}},
                          {"Identity_2", {1, 1}},
                          {"Identity_3", {1, 63}}};
    const Outputs pose = {{"Identity", {1, 195}},
                          {"Identity_1", {1, 1}},
                          {"Identity_2", {1, 256, 256, 1}},
                          {"Identity_3", {1, 64, 64, 39}},
                          {"Identity_4", {1, 117}}};
    static const std::vector<ModelCase> cases = {
        {"palm_detection_lite", {1, 192, 192, 3}, palm},
        {"palm_detection_full", {1, 192, 192, 3}, palm},
        {"hand_landmark_lite", {1, 224, 224, 3}, hand},
        {"hand_landmark_full", {1, 224, 224, 3}, hand},
        {"pose_detection",
         {1, 224, 224, 3},
         {{"Identity", {1, 2254, 12}}, {"Identity_1", {1, 2254, 1}}}},
        {"pose_landmark_lite", {1, 256, 256, 3}, pose},
        {"pose_landmark_full", {1, 256, 256, 3}, pose},
        {"pose_landmark_heavy", {1, 256, 256, 3}, pose},
    };
    return cases;
}

class Models : public ::testing::TestWithParam<ModelCase> {};

// Loads the same file twice, once with default options and once forced onto the reference backend.
// It checks the declared tensors, then feeds both the same input and compares them output by
// output.
TEST_P(Models, XnnpackMatchesReference) {
    const ModelCase& c = GetParam();
    const auto path = mediapipe_model(c.name);
    VANTOR_REQUIRE_FIXTURE(path);
    auto fast = Network::load(path);
    auto slow = Network::load(path, {.backend = Backend::reference});

    ASSERT_EQ(fast->inputs().size(), 1u);
    EXPECT_EQ(fast->inputs()[0].shape, c.input);
    ASSERT_EQ(fast->outputs().size(), c.outputs.size());
    for (size_t i = 0; i < c.outputs.size(); ++i) {
        EXPECT_EQ(fast->outputs()[i].name, c.outputs[i].first);
        EXPECT_EQ(fast->outputs()[i].shape, c.outputs[i].second);
        // The reference network's shapes must also match, but only the fast network's names are
        // checked.
        EXPECT_EQ(slow->outputs()[i].shape, c.outputs[i].second);
    }

    // The input length is the element count of the declared shape, for example 1*192*192*3 =
    // 110592 floats for the palm models.
    const std::vector<float> input = fixed_input(fast->inputs()[0].element_count());
    const std::span<const float> in[] = {input};
    const auto expected = slow->run(in);
    const auto actual = fast->run(in);
    for (size_t o = 0; o < expected.size(); ++o) {
        SCOPED_TRACE(c.outputs[o].first);
        ASSERT_EQ(actual[o].size(), expected[o].size());
        // scale is the largest absolute reference value in this output. Both tolerances below grow
        // with it, so outputs with large magnitudes get proportional slack.
        float scale = 0.0f;
        for (float v : expected[o]) {
            ASSERT_TRUE(std::isfinite(v));
            scale = std::max(scale, std::abs(v));
        }
        // Both sides sum in float but in different orders; the deep segmentation branch of the
        // pose models amplifies that into a few pixels, so a handful may reach 1e-3.
        size_t loose = 0;
        for (size_t i = 0; i < expected[o].size(); ++i) {
            const float diff = std::abs(actual[o][i] - expected[o][i]);
            // Relative test, for example scale 10 and expected 2 give a bound of 1e-4*12 = 0.0012.
            if (diff > 1e-4f * (scale + std::abs(expected[o][i]))) ++loose;
            ASSERT_LE(diff, 1e-3f * scale) << "at " << i;
        }
        // Integer division: an output of 63 values allows 63/1000 = 0 loose values, while 256*256
        // = 65536 values allow 65.
        EXPECT_LE(loose, expected[o].size() / 1000) << "values beyond 1e-4 relative";
    }
}

// Each instance is named after its model, which works because every case name uses only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllModels, Models, ::testing::ValuesIn(model_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantor::inference::model_test
