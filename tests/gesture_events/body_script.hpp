#pragma once
// Scripts for the body events on the event driver: frames a quarter second apart (exact in
// binary, so "exactly the interval" is exact), the "body" body part, and test intervals of
// 0.5 s (hold) and 1 s (hold-over).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "event_driver.hpp"

namespace vantor::testing {

inline const BodypartNames kBodyPart = {{"body", "body"}};
inline constexpr double kBodyFrame = 0.25;

inline std::pair<std::string, std::string> body(const std::string& gesture) {
    return {"body", gesture};
}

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

}  // namespace vantor::testing

namespace vantor::testing {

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

}  // namespace vantor::testing
