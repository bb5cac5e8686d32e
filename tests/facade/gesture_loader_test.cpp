// Gesture names become modules and gestures of the model, each module made once.
#include "gesture_loader.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/model.hpp"
#include "facade_support.hpp"

namespace vantor::gesture_loader_test {
namespace {

using testing::ScopedFakeModule;

// Fixture: the constructor writes a gestures file where "both" sits under both "hand" and "head"
// and "speech" lists nothing, while fakes stand in for "hand" and "head"; members are destroyed in
// reverse order, so model_ goes before the fakes take their overrides out.
class GestureLoaderTest : public ::testing::Test {
  protected:
    GestureLoaderTest() {
        testing::write_data_file(
            data_, "gestures.json",
            {
                {"hand", {{"pinch", {{"index_pinched", true}}}, {"both", {{"fist", true}}}}},
                {"head", {{"both", {{"nod", true}}}, {"smile", {{"smile", true}}}}},
                {"speech", nlohmann::ordered_json::object()},
            });
    }

    testing::TempDataDir data_;
    ScopedFakeModule hand_{"hand", {"Right"}};
    ScopedFakeModule head_{"head", {"head"}};
    Model model_;
};

// Asking again for a gesture already in the model, or for one no module defines, makes no new
// module object; created counts the calls of the fake's factory.
TEST_F(GestureLoaderTest, MakesEachModuleOnceAndOnlyForItsGestures) {
    GestureLoader loader;
    loader.add_gestures_to_model(model_, {});
    EXPECT_TRUE(model_.get_module_names().empty());

    loader.add_gestures_to_model(model_, {"pinch", "not_defined_anywhere"});
    loader.add_gestures_to_model(model_, {"pinch"});
    EXPECT_EQ(model_.get_module_names(), (std::unordered_set<std::string>{"hand"}));
    EXPECT_EQ(hand_.created, 1);

    loader.add_gestures_to_model(model_, {"smile"});
    EXPECT_EQ(head_.created, 1);
    EXPECT_EQ(hand_.created, 1);
}

// The gestures file is an ordered_json, so "hand" comes before "head" and takes the gesture; the
// warning goes to standard output and names the gesture.
TEST_F(GestureLoaderTest, AGestureOfSeveralModulesGoesToTheFirstOnlyWithAWarning) {
    GestureLoader loader;
    ::testing::internal::CaptureStdout();
    loader.add_gestures_to_model(model_, {"both"});
    const auto out = ::testing::internal::GetCapturedStdout();
    // A head module made for nothing would hold no gesture and never be dropped.
    EXPECT_EQ(model_.get_module_names(), (std::unordered_set<std::string>{"hand"}));
    EXPECT_EQ(head_.created, 0);
    EXPECT_NE(out.find("both"), std::string::npos) << out;
    // The gesture is the hand's: removing it drops the hand module again.
    model_.remove_gesture("both");
    EXPECT_TRUE(model_.get_module_names().empty());
}

// The file is rewritten after the fixture's version and before the loader is made, so the loader
// reads this one; the speech override's factory throws, and its FileNotFoundError is what the
// caller sees.
TEST_F(GestureLoaderTest, ModuleFailuresReachTheCallerAndKeepWhatWasAdded) {
    testing::write_data_file(data_, "gestures.json",
                             {
                                 {"hand", {{"pinch", {{"index_pinched", true}}}}},
                                 {"speech", {{"hello", {{"hello", true}}}}},
                             });
    set_module_class_override(
        "speech", ModuleClass{[]() -> ModuleType& { throw RuntimeError("no speech here"); },
                              []() -> std::shared_ptr<Module> {
                                  throw FileNotFoundError("[Speech Module] model not found");
                              }});
    GestureLoader loader;
    loader.add_gestures_to_model(model_, {"pinch"});
    EXPECT_THROW(loader.add_gestures_to_model(model_, {"hello"}), FileNotFoundError);
    EXPECT_EQ(model_.get_module_names(), (std::unordered_set<std::string>{"hand"}));
    // The override is taken out by hand, as no ScopedFakeModule owns it.
    set_module_class_override("speech", std::nullopt);
}

// Making the loader reads the gestures file, so the constructor itself must throw here; reaching
// the next line fails the test.
TEST(GestureLoaderFiles, AMissingGesturesFileIsReportedWithItsPath) {
    testing::TempDataDir data;
    std::filesystem::remove(data.path() / "gestures.json");
    try {
        GestureLoader loader;
        FAIL() << "no error";
    } catch (const FileNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("gestures.json"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace vantor::gesture_loader_test
