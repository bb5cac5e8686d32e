// The default body events fit the rest of the default data: every gesture they listen to is in
// gestures.json over the primitive of the same name (a pose class or a hit target), every circle
// they show is a configured target, and every body mode can be left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gesture_events/gesture_events.hpp"
#include "support/temp_data.hpp"

namespace vantor::default_body_events_test {
namespace {

using Json = nlohmann::ordered_json;

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(DefaultBodyEvents, GesturesCirclesAndModesFitTogether) {
    testing::TempDataDir data;
    const auto read = [&](const char* file) {
        return Json::parse(std::ifstream(data.path() / file));
    };
    const auto events = read("events.json");
    const auto gestures = read("gestures.json").at("body");
    const auto config = read("config.json");
    const auto modes = read("mode_controller.json");
    const auto& triggers = config.at("body_gestures").at("extremity_triggers");
    const auto samples = data.path() / "ml_models" / "body";

    std::set<std::string> body_events;
    for (const auto& [name, entry] : events.items()) {
        if (entry.at("bodypart_names_to_type") != Json{{"body", "body"}}) continue;
        SCOPED_TRACE(name);
        body_events.insert(name);
        const auto type = entry.at("type").get<std::string>();
        const auto event = GestureEvents::get_event(type)(entry.at("args"));
        const std::string mode = type == "ExerciseEvent"
                                     ? entry.at("args").at("mode").get<std::string>()
                                     : std::string("no_equipment");
        ASSERT_FALSE(event->get_all_used_gestures().empty());
        for (const auto& gesture : event->get_all_used_gestures()) {
            SCOPED_TRACE(gesture);
            ASSERT_TRUE(gestures.contains(gesture));
            if (ends_with(gesture, "_state")) {
                const auto state = gesture.substr(0, gesture.size() - 6);
                EXPECT_EQ(gestures.at(gesture), (Json{{state, true}}));
                EXPECT_TRUE(std::filesystem::exists(samples / mode / (state + ".csv")));
            } else {
                ASSERT_TRUE(ends_with(gesture, "_extremity"));
                const auto target = gesture.substr(0, gesture.size() - 10);
                EXPECT_EQ(gestures.at(gesture), (Json{{target, true}}));
                EXPECT_TRUE(triggers.contains(target));
            }
        }
        // The circles a gamepad mode shows are configured targets.
        std::vector<std::string> circles;
        event->set_trigger_functions({{type == "ExerciseEvent"           ? "set_exercise_display"
                                       : type == "ExtremityTriggerEvent" ? "set_extremity_circles"
                                                                         : "set_displays",
                                       [&](const ValueList& args) {
                                           if (args.empty()) return;
                                           for (const auto& c : args[0].as_list())
                                               circles.push_back(c.as_string());
                                       }}});
        event->set_up();
        for (const auto& circle : circles) EXPECT_TRUE(triggers.contains(circle)) << circle;
    }
    EXPECT_GE(body_events.size(), 10u);
    // The walking handler's four fixed circles.
    for (const auto* circle : {"left_walking", "right_walking", "up_walking", "down_walking"})
        EXPECT_TRUE(triggers.contains(circle)) << circle;

    // Each mode with a body event has a successor and listens for the fist that leaves it.
    int body_modes = 0;
    for (const auto& [mode, names] : modes.at("modes").items()) {
        bool body = false;
        for (const auto& n : names) body = body || body_events.count(n.get<std::string>()) > 0;
        if (!body) continue;
        ++body_modes;
        SCOPED_TRACE(mode);
        EXPECT_TRUE(modes.at("iteration_order").contains(mode));
        EXPECT_NE(std::find(names.begin(), names.end(), Json("hand_mode_switch")), names.end());
    }
    EXPECT_EQ(body_modes, 6);
    EXPECT_EQ(modes.at("current_mode"), "hand_mouse");
}

}  // namespace
}  // namespace vantor::default_body_events_test
