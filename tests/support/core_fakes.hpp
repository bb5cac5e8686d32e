#pragma once
// Fakes at the gesture engine's seams: a position whose primitives are read straight from the
// landmarks, a detector that writes what the test scripts, a modality built from both, and an
// event that records every call the model makes.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/gesture_event.hpp"
#include "core/module.hpp"
#include "core/position.hpp"
#include "core/raw_data.hpp"

namespace vantor::testing {

// Primitive `p` is the landmark `p`: [non-zero] is true, [0] false, no coordinates not computed.
// Reports the used primitive names when given, else every landmark name.
class FakePosition : public Position {
  public:
    FakePosition(std::shared_ptr<const LandmarkMap> landmarks,
                 const std::optional<PrimitiveNames>& used)
        : landmarks_(std::move(landmarks)), used_(used) {
        if (used_) {
            names_ = *used_;
        } else if (landmarks_) {
            for (const auto& entry : *landmarks_) names_.insert(entry.first);
        }
    }

    std::optional<bool> get_primitive(const std::string& name) const override {
        if (!names_.contains(name)) return std::nullopt;
        auto coords = get_landmark(name);
        if (!coords || coords->empty()) return std::nullopt;
        return (*coords)[0] != 0.0;
    }
    std::optional<std::vector<double>> get_landmark(const std::string& name) const override {
        if (!landmarks_) return std::nullopt;
        auto it = landmarks_->find(name);
        if (it == landmarks_->end()) return std::nullopt;
        return it->second;
    }
    PrimitiveNames get_primitives_names() const override { return names_; }

    const std::optional<PrimitiveNames>& used() const { return used_; }
    const std::shared_ptr<const LandmarkMap>& landmarks() const { return landmarks_; }

  private:
    std::shared_ptr<const LandmarkMap> landmarks_;
    std::optional<PrimitiveNames> used_;
    PrimitiveNames names_;
};

// What the scripted detector writes each frame. Set between frames only.
struct FrameScript {
    // Body part to primitive to state; no state writes a landmark without coordinates.
    std::map<std::string, std::map<std::string, std::optional<bool>>> bodyparts;
    // Runs after the landmarks were written (to throw, or to look at the image).
    std::function<void(RawData&, const cv::Mat&)> after;
    std::atomic<int> calls{0};

    void set(const std::string& bodypart, const std::string& primitive, std::optional<bool> state) {
        bodyparts[bodypart][primitive] = state;
    }
};

class ScriptedDetector : public LandmarkDetector {
  public:
    explicit ScriptedDetector(std::shared_ptr<FrameScript> script) : script_(std::move(script)) {}

    void get_raw_data(RawData& raw_data, const cv::Mat& image) override {
        ++script_->calls;
        for (const auto& [bodypart, primitives] : script_->bodyparts) {
            for (const auto& [name, state] : primitives) {
                raw_data.add_landmark(bodypart, name,
                                      state ? Coordinates{{*state ? 1.0 : 0.0}} : std::nullopt);
            }
        }
        if (script_->after) script_->after(raw_data, image);
    }

  private:
    std::shared_ptr<FrameScript> script_;
};

// A modality of fake positions and a scripted detector, with its own class-level state.
struct FakeModality {
    std::shared_ptr<FrameScript> script = std::make_shared<FrameScript>();
    std::unique_ptr<ModuleType> type;

    explicit FakeModality(std::vector<std::string> tracker_names,
                          std::function<void()> do_pre_initialization = {}) {
        ModuleSettings settings;
        settings.position_class = position_factory_of<FakePosition>();
        settings.tracker_names = std::move(tracker_names);
        settings.landmark_detector_class = [s = script]() -> std::unique_ptr<LandmarkDetector> {
            return std::make_unique<ScriptedDetector>(s);
        };
        settings.do_pre_initialization = std::move(do_pre_initialization);
        type = std::make_unique<ModuleType>(std::move(settings));
    }

    std::shared_ptr<Module> make_module() const { return std::make_shared<Module>(*type); }
};

// Records the model's calls. Active while it holds a gesture it listens to, unless a state is
// forced.
class RecordingEvent : public GestureEvent {
  public:
    explicit RecordingEvent(NameSet gesture_types)
        : GestureEvent(std::move(gesture_types), {}, {}) {}

    void set_trigger_functions(const TriggerFunctions&) override { record("triggers"); }
    void set_bodypart_names(const BodypartNames&) override { record("bodyparts"); }
    void set_up() override {
        record("set_up");
        if (throw_in_set_up) throw RuntimeError("set_up failed");
    }
    void update() override {
        ++updates;
        record("update");
        if (on_update) on_update();
    }
    bool get_state() const override { return forced_state.value_or(!held.empty()); }
    void force_deactivate() override {
        ++force_calls;
        record("force_deactivate");
        if (throw_in_force) throw RuntimeError("button stuck");
    }
    void notify_gesture_activated(const std::shared_ptr<Gesture>& gesture) override {
        record("activated " + gesture->get_name() + " " + gesture->get_bodypart_name());
        if (gesture_types_.contains(gesture->get_name())) held.insert(gesture);
    }
    void notify_gesture_deactivated(const std::shared_ptr<Gesture>& gesture) override {
        record("deactivated " + gesture->get_name() + " " + gesture->get_bodypart_name());
        held.erase(gesture);
    }

    void record(const std::string& call) {
        log.push_back(call);
        if (journal) journal->push_back(tag + ": " + call);
    }

    std::vector<std::string> log;
    // Optional: a log shared by several events, to see the order across them.
    std::vector<std::string>* journal = nullptr;
    std::string tag;
    GestureSet held;
    std::optional<bool> forced_state;
    std::function<void()> on_update;
    bool throw_in_set_up = false;
    bool throw_in_force = false;
    int updates = 0;
    int force_calls = 0;
};

}  // namespace vantor::testing
