// Every entry of the default events.json builds through the event mapper against the real
// handler registry, and every gesture it uses is defined: a broken default would otherwise
// surface only when a user switches to its mode.
#include <gtest/gtest.h>

#include <fstream>

#include "core/errors.hpp"
#include "core/model.hpp"
#include "event_mapper.hpp"
#include "facade_support.hpp"
#include "platform/recording/recording_input.hpp"

namespace vantor::default_events_test {
namespace {

TEST(DefaultEvents, EveryEntryBuildsAndUsesDefinedGestures) {
    testing::TempDataDir data;
    auto view = std::make_shared<testing::RecordingHandlerView>();
    auto system = std::make_shared<platform::RecordingInput>();
    auto handlers =
        std::make_shared<GestureEventHandlers>([](std::optional<std::string>) {}, view, system);
    // Stand-ins for the modalities: the entries are checked, not the models.
    testing::ScopedFakeModule hand("hand", {"Left", "Right"});
    testing::ScopedFakeModule head("head", {"head"});
    testing::ScopedFakeModule speech("speech", {"speech"});
    testing::ScopedFakeModule body("body", {"body"});
    testing::ScopedFakeModule eye("eye", {"eye"});
    // After the stand-ins: the mapper's loader takes the module table when it is made.
    EventMapper mapper(handlers);

    const auto read = [&](const char* file) {
        return nlohmann::ordered_json::parse(std::ifstream(data.path() / file));
    };
    const auto events = read("events.json");
    ASSERT_FALSE(events.empty());
    for (const auto& [name, entry] : events.items()) {
        SCOPED_TRACE(name);
        Model model;
        try {
            // The loader refuses a gesture that gestures.json lacks.
            mapper.switch_events_in_model(model, {}, {name});
            mapper.switch_events_in_model(model, {name}, {});
        } catch (const std::exception& e) {
            ADD_FAILURE() << describe_exception(e);
        }
    }
    // Every mode names only entries that exist.
    const auto modes = read("mode_controller.json")["modes"];
    for (const auto& [mode, names] : modes.items()) {
        for (const auto& n : names) EXPECT_TRUE(events.contains(n.get<std::string>())) << mode;
    }
}

}  // namespace
}  // namespace vantor::default_events_test
