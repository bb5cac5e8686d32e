#pragma once
// The hub of the gesture engine: runs one frame through every module, activates and
// deactivates gestures, and drives the registered events.

#include <memory>
#include <nlohmann/ordered_map.hpp>
#include <opencv2/core/mat.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/gesture.hpp"
#include "core/gesture_event.hpp"
#include "core/gesture_factory.hpp"
#include "core/module.hpp"
#include "core/raw_data.hpp"

namespace vantor {

using GestureEventSet = std::unordered_set<std::shared_ptr<GestureEvent>>;
// Event name and event, in the order they are to be registered.
using NamedEvents = std::vector<std::pair<std::string, std::shared_ptr<GestureEvent>>>;

// Every operation runs on the frame-loop thread; registry changes happen between frames. The
// only other threads are the per-frame module workers, which touch no field of the model.
class Model {
  public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // The frame's landmarks of every module. With two or more modules each runs on a worker
    // thread of its own, all reading `frame` (never copied, never written); a worker's error is
    // printed with the module's name and costs only that module's gestures of this frame.
    std::shared_ptr<RawData> process_frame(const cv::Mat& frame);

    // Replaces a module of the same name in its place.
    void add_module(const std::string& module_name, std::shared_ptr<Module> module);
    std::unordered_set<std::string> get_module_names() const;
    // The names of the registered events.
    std::unordered_set<std::string> get_event_names() const;
    // A gesture name already added (under any module) is left as it is.
    void add_gesture(const std::string& module_name, const std::string& gesture_name,
                     const PrimitiveSet& primitives);
    // Drops the module when it has no primitive left in use. Active instances of the gesture
    // run on until their own update ends them.
    void remove_gesture(const std::string& gesture_name);
    // Removes, then sets up and registers, then drops the gestures no event uses any more.
    // Every step runs for every item; the first error met is raised after all of them.
    void switch_events(const std::vector<std::string>& events_to_remove,
                       const NamedEvents& events_to_add);

  private:
    struct WorkerResult;

    void update_modules(RawData& frame_data, const cv::Mat& frame);
    void thread_updating_modules(GestureSet& new_gestures, RawData& frame_data,
                                 const cv::Mat& frame);
    void update_active_gestures();
    void update_active_events();
    void activate_gesture(const std::shared_ptr<Gesture>& gesture);
    void deactivate_gesture(const std::shared_ptr<Gesture>& gesture);
    void update_event_state(const std::shared_ptr<GestureEvent>& event);
    void add_event(const std::string& event_name, const std::shared_ptr<GestureEvent>& event);
    void remove_event(const std::string& event_name);
    // The registered events listening to the gesture name (a copy, safe to iterate).
    GestureEventSet events_of(const std::string& gesture_name) const;

    // Gesture name to its listening events; insertion-ordered because pruning walks it.
    nlohmann::ordered_map<std::string, GestureEventSet> gesture_to_events_;
    std::unordered_map<std::string, std::string> gesture_to_module_;
    GestureSet active_gestures_;
    GestureEventSet active_events_;
    std::unordered_map<std::string, std::shared_ptr<GestureEvent>> events_;
    // In order of addition: the order workers start and results merge.
    nlohmann::ordered_map<std::string, std::shared_ptr<Module>> modules_;
};

}  // namespace vantor
