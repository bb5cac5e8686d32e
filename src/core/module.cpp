/*
 * Builds a modality's pipeline and runs it each frame. ModuleType fills empty settings with base
 * defaults and runs the one-time set-up under its mutex; the Module constructor triggers that
 * set-up, creates one tracker per distinct name and builds the detector. Each frame an active
 * module lets the detector fill the raw data, updates every tracker, and asks only the factories
 * indexed under the primitives that tracker reported changed. add_gesture and remove_gesture keep
 * the name map and the primitive index in step.
 */
#include "core/module.hpp"

#include <algorithm>

#include "core/errors.hpp"

namespace vantor {

LandmarkDetectorClass abstract_landmark_detector_class() {
    // The Module constructor calls the detector class, so a module whose settings keep this
    // default fails to construct.
    return []() -> std::unique_ptr<LandmarkDetector> { throw NotImplementedError(); };
}

namespace {
ModuleSettings with_defaults(ModuleSettings settings) {
    // Callables set explicitly to empty are refilled here; the struct's own initialisers cover
    // only default construction.
    if (!settings.position_class) settings.position_class = abstract_position_factory();
    if (!settings.gesture_class) settings.gesture_class = base_gesture_class();
    if (!settings.landmark_detector_class) {
        settings.landmark_detector_class = abstract_landmark_detector_class();
    }
    return settings;
}
}  // namespace

ModuleType::ModuleType(ModuleSettings settings) : settings_(with_defaults(std::move(settings))) {}

void ModuleType::pre_initialize() {
    std::lock_guard lock(mutex_);
    if (pre_initialized_) return;
    if (settings_.do_pre_initialization) settings_.do_pre_initialization();
    pre_initialized_ = true;
}

bool ModuleType::is_pre_initialized() const {
    std::lock_guard lock(mutex_);
    return pre_initialized_;
}

void ModuleType::calibrate() const {
    if (settings_.calibrate) settings_.calibrate();
}

Module::Module(ModuleType& type) : type_(type) {
    type_.pre_initialize();
    const ModuleSettings& settings = type_.settings();
    // Duplicates are skipped by a linear search: {"Left", "Left", "Right"} yields two trackers,
    // Left then Right.
    for (const std::string& name : settings.tracker_names) {
        const bool known = std::any_of(position_trackers_.begin(), position_trackers_.end(),
                                       [&](const auto& entry) { return entry.first == name; });
        if (known) continue;
        position_trackers_.emplace_back(
            name, std::make_shared<PositionTracker>(name, settings.position_class));
    }
    landmark_detector_ = settings.landmark_detector_class();
    if (!landmark_detector_) throw RuntimeError("The landmark detector class built no detector");
}

GestureSet Module::update_and_get_activated_gestures(RawData& frame_data, const cv::Mat& image) {
    if (!active_) return {};
    landmark_detector_->get_raw_data(frame_data, image);
    return update_trackers_and_factories(frame_data);
}

GestureSet Module::update_trackers_and_factories(RawData& raw_data) {
    GestureSet new_gestures;
    for (const auto& [name, tracker] : position_trackers_) {
        const PrimitiveNames used = get_currently_used_primitives();
        // Only factories indexed under the primitives this tracker reports as changed are asked,
        // so an unchanged position creates no gesture.
        const PrimitiveNames changed = tracker->update(raw_data, used);
        for (const auto& factory : get_factories_to_update(changed)) {
            if (auto gesture = factory->update(tracker)) new_gestures.insert(std::move(gesture));
        }
    }
    return new_gestures;
}

// A union: a factory requiring two changed primitives is still updated once per tracker.
GestureFactorySet Module::get_factories_to_update(const PrimitiveNames& changed_primitives) {
    GestureFactorySet factories;
    for (const auto& name : changed_primitives) {
        auto it = primitive_to_gesture_factories_.find(name);
        if (it != primitive_to_gesture_factories_.end()) {
            factories.insert(it->second.begin(), it->second.end());
        }
    }
    return factories;
}

void Module::add_gesture(const std::string& gesture_name, const PrimitiveSet& primitives) {
    active_ = true;
    // A repeated name replaces the old requirements rather than leaving them indexed.
    if (auto old = gesture_name_to_factory_.find(gesture_name);
        old != gesture_name_to_factory_.end()) {
        unindex(old->second);
    }
    auto factory =
        std::make_shared<GestureFactory>(gesture_name, type_.settings().gesture_class, primitives);
    gesture_name_to_factory_[gesture_name] = factory;
    for (const Primitive& primitive : primitives) {
        primitive_to_gesture_factories_[primitive.name].insert(factory);
    }
}

void Module::remove_gesture(const std::string& gesture_name) {
    auto found = gesture_name_to_factory_.find(gesture_name);
    if (found == gesture_name_to_factory_.end()) throw KeyError(gesture_name);
    const std::shared_ptr<GestureFactory> factory = found->second;
    gesture_name_to_factory_.erase(found);
    unindex(factory);
    // unindex drops emptied sets, so an empty index means no registered gesture needs any
    // primitive.
    if (primitive_to_gesture_factories_.empty()) {
        // Inactive even when a subclass's reset fails: the model drops the module either way.
        active_ = false;
        reset();
    }
}

// erase returns the next iterator, which keeps the walk valid while entries are removed.
void Module::unindex(const std::shared_ptr<GestureFactory>& factory) {
    for (auto it = primitive_to_gesture_factories_.begin();
         it != primitive_to_gesture_factories_.end();) {
        it->second.erase(factory);
        if (it->second.empty()) {
            it = primitive_to_gesture_factories_.erase(it);
        } else {
            ++it;
        }
    }
}

PrimitiveNames Module::get_currently_used_primitives() const {
    PrimitiveNames names;
    for (const auto& entry : primitive_to_gesture_factories_) names.insert(entry.first);
    return names;
}

void Module::reset() {
    for (const auto& entry : position_trackers_) entry.second->reset();
}

}  // namespace vantor
