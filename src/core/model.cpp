/*
 * Runs the per-frame loop and keeps the registries of modules, gestures and events in step.
 * process_frame sends the frame through the modules (inline for one, one thread each otherwise),
 * activates the gestures they return, then updates active gestures and then active events.
 * Activating or deactivating a gesture notifies the events listed under its name and re-files each
 * into or out of active_events_. Between frames, switch_events and remove_gesture prune gestures
 * left without listeners and drop modules left with no primitive in use.
 */
#include "core/model.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>
#include <typeinfo>

#include "core/errors.hpp"

namespace vantor {

namespace {

// Falls back to the raw name when demangling fails; the demangler's buffer is malloc'ed, hence
// free.
std::string type_name(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : type.name();
    std::free(demangled);
    return name;
}

// The kind and message of an error, with its causes; for errors that must not stop the frame.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return type_name(typeid(e)) + ": " + describe_exception(e);
    } catch (...) {
        return "unknown error";
    }
}

void print_line(const std::string& line) { std::cout << line << std::endl; }

// Keeps the first error of a series of steps that must all run.
struct FirstError {
    std::exception_ptr error;
    // Only meaningful inside a catch block, where current_exception holds the error in flight;
    // later errors are ignored.
    void keep() {
        if (!error) error = std::current_exception();
    }
    void rethrow() const {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace

// Everything one worker touches; the model reads it only after the worker was joined.
struct Model::WorkerResult {
    std::string module_name;
    std::shared_ptr<Module> module;
    RawData raw_data;
    GestureSet gestures;
    std::exception_ptr error;

    // `frame` is the caller's: every worker reads the same pixels, none writes them.
    void run(const cv::Mat& frame) noexcept {
        // A thread body must not let an exception escape, so any error is stored for the model to
        // report after the join.
        try {
            gestures = module->update_and_get_activated_gestures(raw_data, frame);
        } catch (...) {
            // gestures stays empty then, since the assignment never completed, while raw_data
            // keeps whatever was written before the throw.
            error = std::current_exception();
        }
    }
};

// Gestures are activated before update_active_gestures, so one created this frame also gets its
// first update this frame; events come last and see every gesture change.
std::shared_ptr<RawData> Model::process_frame(const cv::Mat& frame) {
    auto frame_data = std::make_shared<RawData>();
    update_modules(*frame_data, frame);
    update_active_gestures();
    update_active_events();
    return frame_data;
}

void Model::update_modules(RawData& frame_data, const cv::Mat& frame) {
    GestureSet new_gestures;
    // With zero modules the else branch runs with no workers. On this single-module path an
    // exception leaves process_frame instead of being printed.
    if (modules_.size() == 1) {
        // No thread for a single module.
        new_gestures =
            modules_.begin()->second->update_and_get_activated_gestures(frame_data, frame);
    } else {
        thread_updating_modules(new_gestures, frame_data, frame);
    }
    for (const auto& gesture : new_gestures) activate_gesture(gesture);
}

void Model::thread_updating_modules(GestureSet& new_gestures, RawData& frame_data,
                                    const cv::Mat& frame) {
    // Sized before any worker starts, so no worker's slot ever moves.
    std::vector<WorkerResult> results(modules_.size());
    std::vector<std::thread> workers;
    workers.reserve(results.size());
    // If a later thread fails to start, this joins the started ones on the way out; destroying a
    // joinable thread terminates, and workers hold references into results.
    struct JoinAll {
        std::vector<std::thread>& threads;
        ~JoinAll() {
            for (auto& t : threads) {
                if (t.joinable()) t.join();
            }
        }
    } join_all{workers};

    std::size_t i = 0;
    for (const auto& [name, module] : modules_) {
        WorkerResult& result = results[i++];
        result.module_name = name;
        result.module = module;
        // Both references stay valid: results is never resized and every worker is joined before
        // either goes away.
        workers.emplace_back([&result, &frame] { result.run(frame); });
    }
    for (auto& worker : workers) worker.join();

    // A failed module still takes part in the merges below, with no gestures and whatever raw data
    // it left.
    for (const auto& result : results) {
        if (result.error) {
            print_line("Error in module " + result.module_name + ": " + describe(result.error));
        }
    }
    for (const auto& result : results) {
        new_gestures.insert(result.gestures.begin(), result.gestures.end());
    }
    // Merged in modules_ order, so the combined frame data does not depend on which worker
    // finished first.
    for (const auto& result : results) frame_data.combine(result.raw_data);
}

void Model::update_active_gestures() {
    GestureSet gestures_to_deactivate;
    for (const auto& gesture : active_gestures_) {
        if (!gesture->update()) gestures_to_deactivate.insert(gesture);
    }
    for (const auto& gesture : gestures_to_deactivate) deactivate_gesture(gesture);
}

void Model::update_active_events() {
    GestureEventSet events_to_deactivate;
    // Iterates a snapshot so changes to active_events_ during an update cannot break the loop;
    // ended events are erased afterwards.
    const std::vector<std::shared_ptr<GestureEvent>> events(active_events_.begin(),
                                                            active_events_.end());
    for (const auto& event : events) {
        event->update();
        if (!event->get_state()) events_to_deactivate.insert(event);
    }
    for (const auto& event : events_to_deactivate) active_events_.erase(event);
}

GestureEventSet Model::events_of(const std::string& gesture_name) const {
    auto it = gesture_to_events_.find(gesture_name);
    if (it == gesture_to_events_.end()) return {};
    return it->second;
}

// Each listener is notified and then re-filed by its own state, so one gesture can switch an event
// on at once.
void Model::activate_gesture(const std::shared_ptr<Gesture>& gesture) {
    active_gestures_.insert(gesture);
    for (const auto& event : events_of(gesture->get_name())) {
        event->notify_gesture_activated(gesture);
        update_event_state(event);
    }
}

void Model::deactivate_gesture(const std::shared_ptr<Gesture>& gesture) {
    active_gestures_.erase(gesture);
    for (const auto& event : events_of(gesture->get_name())) {
        event->notify_gesture_deactivated(gesture);
        update_event_state(event);
    }
}

void Model::update_event_state(const std::shared_ptr<GestureEvent>& event) {
    if (event->get_state()) {
        active_events_.insert(event);
    } else {
        active_events_.erase(event);
    }
}

void Model::add_module(const std::string& module_name, std::shared_ptr<Module> module) {
    if (!module) throw ValueError("A module object is required for module " + module_name);
    modules_[module_name] = std::move(module);
}

std::unordered_set<std::string> Model::get_module_names() const {
    std::unordered_set<std::string> names;
    for (const auto& entry : modules_) names.insert(entry.first);
    return names;
}

void Model::add_gesture(const std::string& module_name, const std::string& gesture_name,
                        const PrimitiveSet& primitives) {
    auto module = modules_.find(module_name);
    if (module == modules_.end()) {
        throw RuntimeError(std::vector<std::string>{module_name,
                                                    " module not found. Attempt to add a gesture ",
                                                    gesture_name, " to invalid module"});
    }
    if (gesture_to_module_.contains(gesture_name)) return;
    // The name is recorded only after the module accepted the gesture, so a throw there leaves the
    // registry unchanged.
    module->second->add_gesture(gesture_name, primitives);
    gesture_to_module_[gesture_name] = module_name;
}

void Model::remove_gesture(const std::string& gesture_name) {
    auto owner = gesture_to_module_.find(gesture_name);
    if (owner == gesture_to_module_.end()) {
        // add_event indexes every gesture an event uses, defined by a module or not, so an unowned
        // name can still have an entry here.
        if (gesture_to_events_.erase(gesture_name) > 0) {
            // An event listened to a gesture that no configuration defined.
            print_line("Warning: gesture " + gesture_name +
                       " was never added to a module; forgetting it");
            return;
        }
        throw RuntimeError(std::vector<std::string>{
            "Attempt to remove a gesture that has not been added to the Module: ", gesture_name});
    }
    // Copied before the erase below invalidates owner.
    const std::string module_name = owner->second;
    gesture_to_module_.erase(owner);
    gesture_to_events_.erase(gesture_name);

    auto found = modules_.find(module_name);
    if (found == modules_.end()) {
        print_line("Warning: module " + module_name + " of gesture " + gesture_name +
                   " was already dropped; forgetting the gesture");
        return;
    }
    const std::shared_ptr<Module> module = found->second;
    FirstError first;
    try {
        module->remove_gesture(gesture_name);
    } catch (...) {
        first.keep();
    }
    // Even after a failed reset: a module without primitives does nothing and must go.
    if (module->get_currently_used_primitives().empty()) modules_.erase(module_name);
    first.rethrow();
}

std::unordered_set<std::string> Model::get_event_names() const {
    std::unordered_set<std::string> names;
    for (const auto& entry : events_) names.insert(entry.first);
    return names;
}

void Model::switch_events(const std::vector<std::string>& events_to_remove,
                          const NamedEvents& events_to_add) {
    FirstError first;
    for (const auto& name : events_to_remove) {
        try {
            remove_event(name);
        } catch (...) {
            first.keep();
        }
    }
    for (const auto& [name, event] : events_to_add) {
        try {
            // Refuse a duplicate before set_up, so a refused event has shown nothing.
            if (events_.contains(name)) {
                throw RuntimeError(std::vector<std::string>{
                    "attempt to add an event to the module that has already been added: ", name});
            }
            if (!event) throw ValueError("No event object given for event " + name);
            event->set_up();
            add_event(name, event);
        } catch (...) {
            first.keep();
        }
    }
    // Example: removing the only event listening to "pinch" leaves an empty set under "pinch", so
    // pinch is removed from its module here; if an added event also uses "pinch", it stays.
    std::vector<std::string> gestures_used;
    gestures_used.reserve(gesture_to_events_.size());
    for (const auto& entry : gesture_to_events_) gestures_used.push_back(entry.first);
    // Names are copied first and each looked up afresh, because remove_gesture erases entries and
    // would invalidate a live iterator.
    for (const auto& gesture_name : gestures_used) {
        auto entry = gesture_to_events_.find(gesture_name);
        if (entry == gesture_to_events_.end() || !entry->second.empty()) continue;
        try {
            remove_gesture(gesture_name);
        } catch (...) {
            first.keep();
        }
    }
    first.rethrow();
}

void Model::add_event(const std::string& event_name, const std::shared_ptr<GestureEvent>& event) {
    if (events_.contains(event_name)) {
        throw RuntimeError(std::vector<std::string>{
            "attempt to add an event to the module that has already been added: ", event_name});
    }
    const NameSet used = event->get_all_used_gestures();
    events_[event_name] = event;
    for (const auto& gesture_name : used) gesture_to_events_[gesture_name].insert(event);
    // Replays every gesture already active to the new event, then files it by the resulting state.
    const std::vector<std::shared_ptr<Gesture>> active(active_gestures_.begin(),
                                                       active_gestures_.end());
    for (const auto& gesture : active) event->notify_gesture_activated(gesture);
    update_event_state(event);
}

void Model::remove_event(const std::string& event_name) {
    auto found = events_.find(event_name);
    if (found == events_.end()) {
        throw RuntimeError(std::vector<std::string>{
            "attempt to remove an event to the module that has not been added: ", event_name});
    }
    const std::shared_ptr<GestureEvent> event = found->second;
    // All bookkeeping first: whatever force_deactivate does, the event never runs again.
    events_.erase(found);
    active_events_.erase(event);
    // The event leaves every listener set, but emptied sets keep their keys; switch_events prunes
    // by finding them.
    for (auto& entry : gesture_to_events_) entry.second.erase(event);
    event->force_deactivate();
}

}  // namespace vantor
