#pragma once
// Drives one event frame by frame the way the model does, with real gestures and trackers
// over scripted hand landmarks, a fake clock and recorded trigger calls.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/gesture.hpp"
#include "core/numeric.hpp"
#include "core/position.hpp"
#include "core/position_tracker.hpp"
#include "core/raw_data.hpp"
#include "core/value.hpp"
#include "gesture_events/simple_gesture_event.hpp"
#include "support/core_fakes.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_data.hpp"
#include "tools/config.hpp"

namespace vantor::testing {

using Landmarks = std::map<std::string, std::vector<double>>;

// An upright hand whose palm height ("middle_base" to "wrist") is `palm_height`, palm centre
// halfway between them.
inline Landmarks hand(double palm_height, double x = 0.5, double wrist_y = 0.8) {
    const double base_y = wrist_y - palm_height;
    return {{"wrist", {x, wrist_y, 0.0}},
            {"middle_base", {x, base_y, 0.0}},
            {"palm_center", {x, (wrist_y + base_y) / 2.0, 0.0}},
            {"index_tip", {x - 0.02, base_y - 0.1, 0.0}},
            {"middle_tip", {x, base_y - 0.1, 0.0}},
            {"middle_upperj", {x, base_y - 0.08, 0.0}},
            {"thumb_tip", {x - 0.08, base_y, 0.0}},
            {"ring_tip", {x + 0.02, base_y - 0.09, 0.0}},
            {"pinky_tip", {x + 0.04, base_y - 0.07, 0.0}}};
}

inline Landmarks with(Landmarks base, const Landmarks& changes) {
    for (const auto& [name, value] : changes) base[name] = value;
    return base;
}

inline std::string describe(const Value& v) {
    if (v.is_none()) return "None";
    if (v.is_bool()) return v.as_bool() ? "true" : "false";
    if (v.is_int()) return std::to_string(v.as_int());
    if (v.is_real()) return format_real(v.as_number());
    if (v.is_string()) return "'" + v.as_string() + "'";
    std::string out = v.is_list() ? "[" : "{";
    bool first = true;
    if (v.is_list()) {
        for (const auto& item : v.as_list()) {
            out += (first ? "" : ", ") + describe(item);
            first = false;
        }
        return out + "]";
    }
    for (const auto& [key, item] : v.as_dict()) {
        out += (first ? "" : ", ") + key + ": " + describe(item);
        first = false;
    }
    return out + "}";
}

struct Call {
    std::string trigger;
    ValueList args;
    bool operator==(const Call&) const = default;
};

inline void PrintTo(const Call& call, std::ostream* os) {
    *os << call.trigger << describe(Value(call.args));
}

inline Call call(std::string trigger, ValueList args = {}) {
    return Call{std::move(trigger), std::move(args)};
}

// Writes a setting into the temporary config.json and reloads the store.
inline void set_setting(const TempDataDir& data, const std::string& path,
                        const nlohmann::ordered_json& value) {
    const auto file = data.path() / "config.json";
    nlohmann::ordered_json doc;
    {
        std::ifstream in(file);
        doc = nlohmann::ordered_json::parse(in);
    }
    doc[nlohmann::ordered_json::json_pointer("/" + path)] = value;
    std::ofstream(file) << doc.dump(4);
    Config::instance().reload();
}

class EventDriver {
  public:
    explicit EventDriver(std::vector<std::string> bodyparts = {"Left", "Right"})
        : clock_override_(clock) {
        for (const auto& name : bodyparts) {
            trackers_[name] =
                std::make_shared<PositionTracker>(name, position_factory_of<FakePosition>());
        }
    }

    // Binds a recording function to each named trigger, maps the body parts and switches the
    // event in: set_up, notifications of the gestures already active, one state read.
    void add(std::shared_ptr<SimpleGestureEvent> event, const BodypartNames& mapping,
             const std::vector<std::string>& triggers) {
        TriggerFunctions funcs;
        for (const auto& name : triggers) {
            funcs[name] = [this, name](const ValueList& args) { calls.push_back({name, args}); };
        }
        event->set_trigger_functions(funcs);
        event->set_bodypart_names(mapping);
        event_ = std::move(event);
        event_->set_up();
        for (const auto& [key, gesture] : active_gestures_)
            event_->notify_gesture_activated(gesture);
        active_ = event_->get_state();
    }

    // The model removing the event (mode change or stop).
    void remove() {
        event_->force_deactivate();
        event_.reset();
        active_ = false;
    }

    void set_landmarks(const std::string& bodypart, Landmarks landmarks) {
        landmarks_[bodypart] = std::move(landmarks);
    }

    // One frame in which exactly the given (body part, gesture name) pairs are held; the
    // activations of new ones arrive in the order given.
    void frame(const std::vector<std::pair<std::string, std::string>>& holds = {},
               double dt = 1.0 / 30.0) {
        clock.advance(dt);
        held_now_.clear();
        for (const auto& hold : holds) held_now_.insert(key(hold.first, hold.second));

        RawData raw;
        for (const auto& [bodypart, landmarks] : landmarks_) {
            for (const auto& [name, coords] : landmarks) raw.add_landmark(bodypart, name, coords);
        }
        for (auto& [name, tracker] : trackers_) tracker->update(raw);

        for (const auto& [bodypart, name] : holds) {
            const auto k = key(bodypart, name);
            if (gesture(bodypart, name)) continue;
            auto gesture = std::make_shared<Gesture>(
                name,
                [this, k](const std::shared_ptr<Position>& p) {
                    return p != nullptr && held_now_.count(k) > 0;
                },
                trackers_.at(bodypart));
            active_gestures_.emplace_back(k, gesture);
            notify(true, gesture);
        }
        std::vector<std::shared_ptr<Gesture>> ended;
        for (const auto& [k, gesture] : active_gestures_) {
            if (!gesture->update()) ended.push_back(gesture);
        }
        for (const auto& gesture : ended) {
            std::erase_if(active_gestures_,
                          [&](const auto& entry) { return entry.second == gesture; });
            notify(false, gesture);
        }
        if (event_ && active_) {
            event_->update();
            active_ = event_->get_state();
        }
        ++frame_number;
    }

    // Calls recorded since the last take.
    std::vector<Call> take() { return std::exchange(calls, {}); }

    bool active() const { return active_; }
    std::shared_ptr<Gesture> gesture(const std::string& bodypart, const std::string& name) const {
        for (const auto& [k, g] : active_gestures_) {
            if (k == key(bodypart, name)) return g;
        }
        return nullptr;
    }

    FakeClock clock;
    std::vector<Call> calls;
    int frame_number = 0;

  private:
    static std::string key(const std::string& bodypart, const std::string& name) {
        return bodypart + "/" + name;
    }
    void notify(bool activated, const std::shared_ptr<Gesture>& gesture) {
        if (!event_) return;
        if (activated) {
            event_->notify_gesture_activated(gesture);
        } else {
            event_->notify_gesture_deactivated(gesture);
        }
        active_ = event_->get_state();
    }

    ScopedClockOverride clock_override_;
    std::map<std::string, std::shared_ptr<PositionTracker>> trackers_;
    std::map<std::string, Landmarks> landmarks_;
    std::set<std::string> held_now_;
    // In activation order, as the model keeps them for notifying a newly added event.
    std::vector<std::pair<std::string, std::shared_ptr<Gesture>>> active_gestures_;
    std::shared_ptr<SimpleGestureEvent> event_;
    bool active_ = false;
};

using Holds = std::vector<std::pair<std::string, std::string>>;

// One frame of a script: what is held, and the trigger calls expected in that frame.
struct Frame {
    Holds holds;
    std::vector<Call> expect;
};

// Runs the frames, checking each frame's calls; a frame is named by its index in failures.
inline void run_frames(EventDriver& driver, const std::vector<Frame>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        driver.frame(frames[i].holds);
        EXPECT_EQ(driver.take(), frames[i].expect);
    }
}

}  // namespace vantor::testing
