#pragma once
// One input modality: its landmark detector finds the frame's landmarks, its trackers turn them
// into positions, and the factories that a changed primitive selects create new gestures.
//
// A modality is declared by a ModuleType: its class-level settings (position class, gesture
// class, detector class, tracker names) and its class-level hooks (one-time set-up,
// calibration), usable before any module object exists. A subclass keeps its type in a
// function-local static and passes it to the Module constructor, e.g.
//
//     ModuleType& HandModule::module_type() {
//         static ModuleType type([] {
//             ModuleSettings s;
//             s.position_class = position_factory_of<HandPosition>();
//             s.tracker_names = {"Left", "Right"};
//             ...
//             return s;
//         }());
//         return type;
//     }
//     HandModule::HandModule() : Module(module_type()) {}

#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/gesture.hpp"
#include "core/gesture_factory.hpp"
#include "core/position.hpp"
#include "core/position_tracker.hpp"
#include "core/raw_data.hpp"

namespace vantor {

// "Interface for each modules landmark detector".
class LandmarkDetector {
  public:
    virtual ~LandmarkDetector() = default;
    LandmarkDetector(const LandmarkDetector&) = delete;
    LandmarkDetector& operator=(const LandmarkDetector&) = delete;

    // Called once per frame on the thread that runs the module (a worker when several modules
    // run). Adds every detected landmark to `raw_data` under the module's tracker names; a body
    // part not found is not added. `image` is 8-bit BGR and read only: when several modules
    // run, their workers share it. A detector that needs changed pixels makes its own copy.
    virtual void get_raw_data(RawData& raw_data, const cv::Mat& image) = 0;

  protected:
    LandmarkDetector() = default;
};

// A "detector class": builds the module's own detector, with no arguments.
using LandmarkDetectorClass = std::function<std::unique_ptr<LandmarkDetector>()>;

// The detector class of the abstract interface: constructing it fails with NotImplementedError.
LandmarkDetectorClass abstract_landmark_detector_class();

template <class D>
LandmarkDetectorClass landmark_detector_class_of() {
    return []() -> std::unique_ptr<LandmarkDetector> { return std::make_unique<D>(); };
}

// The class-level settings of a modality. Empty callables take the base defaults.
struct ModuleSettings {
    PositionFactory position_class = abstract_position_factory();
    GestureClass gesture_class = base_gesture_class();
    LandmarkDetectorClass landmark_detector_class = abstract_landmark_detector_class();
    // One tracker per name; each is the body-part name the detector writes under.
    std::vector<std::string> tracker_names;
    // The one-time set-up of the modality (loading models); nothing by default.
    std::function<void()> do_pre_initialization;
    // The class-level calibration hook; nothing by default.
    std::function<void()> calibrate;
};

// One object per modality class, fixed for the process: the settings and the set-up flag.
class ModuleType {
  public:
    explicit ModuleType(ModuleSettings settings);
    ModuleType(const ModuleType&) = delete;
    ModuleType& operator=(const ModuleType&) = delete;

    const ModuleSettings& settings() const { return settings_; }

    // Runs the set-up unless it has run; the flag is set only after it succeeded, so a failure
    // is retried by the next call. Serialised, so concurrent first calls run it once.
    void pre_initialize();
    bool is_pre_initialized() const;
    void calibrate() const;

  private:
    const ModuleSettings settings_;
    mutable std::mutex mutex_;
    bool pre_initialized_ = false;
};

using GestureFactorySet = std::unordered_set<std::shared_ptr<GestureFactory>>;

class Module {
  public:
    // Runs the type's one-time set-up, builds one tracker per tracker name and the detector.
    // `type` must outlive the module.
    explicit Module(ModuleType& type);
    virtual ~Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The gestures this frame created; an inactive module returns none and touches nothing.
    // Runs on one thread per frame (the caller's, or the module's worker).
    virtual GestureSet update_and_get_activated_gestures(RawData& frame_data, const cv::Mat& image);
    // The model passes a name not yet registered here.
    virtual void add_gesture(const std::string& gesture_name, const PrimitiveSet& primitives);
    // KeyError naming the gesture when it is not registered; nothing changes then. Removing the
    // last primitive in use resets the trackers and makes the module inactive.
    virtual void remove_gesture(const std::string& gesture_name);
    // A new set; the caller may keep or change it.
    virtual PrimitiveNames get_currently_used_primitives() const;
    virtual void reset();

    ModuleType& type() const { return type_; }

  protected:
    virtual GestureSet update_trackers_and_factories(RawData& raw_data);
    virtual GestureFactorySet get_factories_to_update(const PrimitiveNames& changed_primitives);

    // Takes the factory out of every index set, dropping sets left empty.
    void unindex(const std::shared_ptr<GestureFactory>& factory);

    ModuleType& type_;
    // Primitive name to the factories requiring it; never holds an empty set between calls.
    std::unordered_map<std::string, GestureFactorySet> primitive_to_gesture_factories_;
    std::unordered_map<std::string, std::shared_ptr<GestureFactory>> gesture_name_to_factory_;
    // In tracker-name order; fixed for the life of the module.
    std::vector<std::pair<std::string, std::shared_ptr<PositionTracker>>> position_trackers_;
    std::unique_ptr<LandmarkDetector> landmark_detector_;
    bool active_ = false;
};

}  // namespace vantor
