#pragma once
// Scripts for the body events on the event driver: frames a quarter second apart (exact in
// binary, so "exactly the interval" is exact), the "body" body part and the gestures the scripts
// hold on it, test intervals of 0.5 s (hold) and 1 s (hold-over), and the checks every body
// event's tests make: wrong settings refused when the event is made, and removal letting go of
// what the event holds.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "event_driver.hpp"
#include "tools/config.hpp"

namespace vantor::testing {

inline const BodypartNames kBodyPart = {{"body", "body"}};
inline constexpr double kBodyFrame = 0.25;

inline std::pair<std::string, std::string> body(const std::string& gesture) {
    return {"body", gesture};
}

// The body gestures the scripts hold: walking states, walking targets, buttons and keys.
inline const auto kLeft = body("walking_left_state");
inline const auto kRight = body("walking_right_state");
inline const auto kSquat = body("squat_down_state");
inline const auto kLeftTarget = body("left_walking_extremity");
inline const auto kRightTarget = body("right_walking_extremity");
inline const auto kUpTarget = body("up_walking_extremity");
inline const auto kDownTarget = body("down_walking_extremity");
inline const auto kDownButton = body("down_button_extremity");
inline const auto kStart = body("start_key_extremity");
inline const auto kQuit = body("quit_key_extremity");
inline const auto kHandHigh = body("right_hand_high_extremity");

// The triggers of walking on the spot and of the gamepad modes, in the order they require them.
inline const std::vector<std::string> kWalkingTriggers = {
    "set_displays", "walking_triggered", "extremity_triggered",
    "held",         "walking_released",  "extremity_released",
    "clear"};

// The test intervals: "held" every more than 0.5 s, a hold-over of 1 s.
inline void set_body_intervals(const TempDataDir& data, double hold = 0.5, double release = 1.0) {
    set_setting(data, "events/exercise_events/hold_key_down_interval", hold);
    set_setting(data, "events/exercise_events/exercise_release_interval", release);
}

// Runs frames kBodyFrame apart, checking each frame's calls.
inline void run_body_frames(EventDriver& driver, const std::vector<Frame>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        driver.frame(frames[i].holds, kBodyFrame);
        EXPECT_EQ(driver.take(), frames[i].expect);
    }
}

// `n` frames with the same holds and no calls expected.
inline std::vector<Frame> quiet(int n, const Holds& holds = {}) {
    return std::vector<Frame>(static_cast<std::size_t>(n), Frame{holds, {}});
}

inline std::vector<Frame> operator+(std::vector<Frame> a, const std::vector<Frame>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Value keys(std::vector<std::string> names) {
    ValueList list;
    for (auto& name : names) list.emplace_back(std::move(name));
    return Value(std::move(list));
}

// Expects `body` to throw E whose message is `message`.
template <class E>
void expect_error(const std::function<void()>& body, const std::string& message) {
    try {
        body();
        ADD_FAILURE() << "no error; expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Removes a setting from the temporary config.json and reloads the store.
inline void erase_setting(const TempDataDir& data, const std::string& parent,
                          const std::string& name) {
    const auto file = data.path() / "config.json";
    nlohmann::ordered_json doc;
    {
        std::ifstream in(file);
        doc = nlohmann::ordered_json::parse(in);
    }
    doc[nlohmann::ordered_json::json_pointer("/" + parent)].erase(name);
    std::ofstream(file) << doc.dump(4);
    Config::instance().reload();
}

// One wrong setting: `change` makes it in a fresh data folder, and making the event then fails
// with exactly `message`.
struct SettingCase {
    std::string name;
    std::function<void(const TempDataDir&)> change;
    std::string message;
};

inline void expect_setting_errors(const std::vector<SettingCase>& cases,
                                  const std::function<void()>& make_event) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataDir data;
        c.change(data);
        expect_error<Error>(make_event, c.message);
    }
}

// Each case drives a fresh event, added by `add(driver, case)`, through its frames and removes
// it: the removal makes exactly the case's `on_remove` calls. `after(event)` checks what else
// the removal must leave behind.
template <class Case, class Add, class After>
void expect_removal_calls(const std::vector<Case>& cases, const Add& add, const After& after) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventDriver driver({"body"});
        const auto event = add(driver, c);
        run_body_frames(driver, c.frames);
        driver.remove();
        EXPECT_EQ(driver.take(), c.on_remove);
        after(*event);
    }
}

template <class Case, class Add>
void expect_removal_calls(const std::vector<Case>& cases, const Add& add) {
    expect_removal_calls(cases, add, [](const auto&) {});
}

// The release trigger `release` fails while the event is removed: the error reaches the model,
// and the display is cleared all the same. The number of release calls made.
inline int expect_clear_despite_failing_release(EventDriver& driver, SimpleGestureEvent& event,
                                                const std::string& release) {
    int calls = 0;
    event.set_trigger_functions({{release, [&calls](const ValueList&) {
                                      ++calls;
                                      throw RuntimeError("key output failed");
                                  }}});
    expect_error<RuntimeError>([&] { driver.remove(); }, "key output failed");
    EXPECT_EQ(driver.take(), std::vector<Call>{call("clear")});
    return calls;
}

}  // namespace vantor::testing
