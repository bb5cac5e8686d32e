/*
 * Loads the modes and their successors from the mode editor's document and checks them, then
 * builds the handler registry and the event mapper and loads the current mode's events into the
 * model. Requests for another mode only set next_mode_ under mode_mutex_. change_mode_if_needed,
 * on the frame thread, compares the model's events with the wanted mode's and switches only the
 * difference through the event mapper. Only after that does it commit current_mode_, save it and
 * show its name. close empties the model of events and closes the handlers.
 */
#include "mode_controller.hpp"

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "core/errors.hpp"
#include "tools/json_editors/atomic_write.hpp"
#include "tools/json_editors/json_text.hpp"

namespace vantor {

namespace {

// Returns a reference into doc, valid only while doc lives; an absent field raises KeyError naming
// it.
const nlohmann::ordered_json& member(const nlohmann::ordered_json& doc, const char* name) {
    const auto it = doc.find(name);
    if (it == doc.end()) {
        throw KeyError(std::vector<std::string>{"mode_controller.json has no \"", name, "\""});
    }
    return *it;
}

}  // namespace

ModeController::ModeController(std::shared_ptr<Model> model, std::shared_ptr<HandlerView> view,
                               std::shared_ptr<platform::SystemInput> system)
    : model_(std::move(model)), view_(std::move(view)) {
    if (!model_) throw ValueError("ModeController needs a model");
    load_tables();
    // The callback captures this, so the registry may invoke it only while this controller lives;
    // it forwards a trigger's request to set_next_mode.
    event_handlers_ = std::make_shared<GestureEventHandlers>(
        [this](std::optional<std::string> mode) { set_next_mode(mode); }, view_, std::move(system));
    std::vector<std::string> mode_names;
    for (const auto& [name, events] : modes_) mode_names.push_back(name);
    event_handlers_->set_mode_names(std::move(mode_names));
    event_mapper_ = std::make_unique<EventMapper>(event_handlers_);
    const std::string current = get_current_mode();
    show_mode_name(current);
    const auto events = modes_.find(current);
    if (events == modes_.end()) {
        throw KeyError(std::vector<std::string>{"The current mode ", current,
                                                " of mode_controller.json is not among its modes"});
    }
    // Nothing is removed on this first load: all of the current mode's events are added to the
    // model.
    event_mapper_->switch_events_in_model(*model_, {}, events->second);
}

void ModeController::load_tables() {
    const auto doc = mode_editor_.get_all_data();
    const auto& modes = member(doc, "modes");
    const auto& order = member(doc, "iteration_order");
    const auto& current = member(doc, "current_mode");
    if (!modes.is_object() || !order.is_object() || !current.is_string()) {
        throw TypeError(
            "mode_controller.json: \"modes\" and \"iteration_order\" must be objects and "
            "\"current_mode\" a mode name");
    }
    // Each mode must be an array of strings; a single non-string entry rejects the whole file.
    for (const auto& [name, events] : modes.items()) {
        std::vector<std::string> names;
        if (!events.is_array()) {
            throw TypeError(std::vector<std::string>{"mode_controller.json: the mode ", name,
                                                     " must list event names"});
        }
        for (const auto& event : events) {
            if (!event.is_string()) {
                throw TypeError(std::vector<std::string>{"mode_controller.json: the mode ", name,
                                                         " must list event names"});
            }
            names.push_back(event.get<std::string>());
        }
        modes_[name] = std::move(names);
    }
    // Entries for names that are no mode are kept; the loop below checks only the successors of
    // real modes.
    for (const auto& [name, next] : order.items()) {
        if (!next.is_string()) {
            throw TypeError(std::vector<std::string>{
                "mode_controller.json: the successor of the mode ", name, " must be a mode name"});
        }
        iteration_order_[name] = next.get<std::string>();
    }
    // A missing or dangling successor would otherwise surface only when a user asks for the
    // next mode, in the middle of a session.
    for (const auto& [name, events] : modes_) {
        const auto next = iteration_order_.find(name);
        if (next == iteration_order_.end()) {
            throw KeyError(std::vector<std::string>{"mode_controller.json: the mode ", name,
                                                    " has no successor in \"iteration_order\""});
        }
        if (modes_.find(next->second) == modes_.end()) {
            throw KeyError(std::vector<std::string>{"mode_controller.json: the successor ",
                                                    next->second, " of the mode ", name,
                                                    " is not a mode"});
        }
    }
    // current_mode is checked against modes_ only by the constructor; setting next_mode_ equal to
    // it leaves no request pending.
    std::lock_guard lock(mode_mutex_);
    current_mode_ = current.get<std::string>();
    next_mode_ = current_mode_;
}

void ModeController::set_next_mode(const std::optional<std::string>& mode) {
    // A named mode is taken unchecked; change_mode_if_needed rejects one that is not in modes_.
    if (mode) {
        std::lock_guard lock(mode_mutex_);
        next_mode_ = *mode;
        return;
    }
    // The successor is that of the applied mode, not of a pending request: with A→B→C and A
    // current, two calls before a frame both request B.
    const std::string current = get_current_mode();
    // iteration_order_ is read without the lock because only load_tables writes it, during
    // construction.
    const auto next = iteration_order_.find(current);
    if (next == iteration_order_.end()) {
        throw KeyError(std::vector<std::string>{"The mode ", current,
                                                " has no successor in \"iteration_order\""});
    }
    std::lock_guard lock(mode_mutex_);
    next_mode_ = next->second;
}

std::string ModeController::get_current_mode() const {
    std::lock_guard lock(mode_mutex_);
    return current_mode_;
}

void ModeController::change_mode_if_needed() {
    std::string pending;
    std::string current;
    {
        // Both names are copied under the lock and the switch runs without it, so a trigger that
        // calls set_next_mode during the switch does not block on this non-recursive mutex.
        std::lock_guard lock(mode_mutex_);
        pending = next_mode_;
        current = current_mode_;
    }
    if (pending == current) return;
    try {
        const auto wanted = modes_.find(pending);
        if (wanted == modes_.end()) {
            throw KeyError(std::vector<std::string>{"There is no mode named ", pending});
        }
        // Against what the model really holds, so a switch that failed half-way is mended.
        const auto held = model_->get_event_names();
        const std::unordered_set<std::string> wanted_set(wanted->second.begin(),
                                                         wanted->second.end());
        // Example: the model holds {a, b} and the mode lists [b, c]; then to_remove is [a] and
        // to_add is [c], and b stays loaded untouched.
        std::vector<std::string> to_remove;
        for (const auto& name : held) {
            if (!wanted_set.contains(name)) to_remove.push_back(name);
        }
        // Sorted so the removal order does not depend on how the held names are iterated; to_add
        // keeps the mode's listed order.
        std::sort(to_remove.begin(), to_remove.end());
        std::vector<std::string> to_add;
        for (const auto& name : wanted->second) {
            if (!held.contains(name)) to_add.push_back(name);
        }
        event_mapper_->switch_events_in_model(*model_, to_remove, to_add);
    } catch (...) {
        {
            std::lock_guard lock(mode_mutex_);
            // The failed request is dropped only if no newer one replaced it meanwhile;
            // current_mode_ keeps the old name.
            if (next_mode_ == pending) next_mode_ = current_mode_;
        }
        try {
            // Its own failure is ignored so that the switch failure is the cause nested below.
            event_handlers_->release_all();
        } catch (...) {
        }
        std::throw_with_nested(
            RuntimeError(std::vector<std::string>{"Could not change to the mode ", pending}));
    }
    {
        std::lock_guard lock(mode_mutex_);
        // Committed only after the switch succeeded.
        current_mode_ = pending;
    }
    event_handlers_->release_all();
    // If saving throws, the new mode stays applied but its name is not shown, since show_mode_name
    // comes after.
    if (pending.find("idle") == std::string::npos) persist_current_mode(pending);
    show_mode_name(pending);
}

void ModeController::persist_current_mode(const std::string& mode) const {
    // Only this one key, on the file as it is now: a host may have saved other changes since
    // this controller read it.
    const auto file = mode_editor_.path();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw FileNotFoundError(std::vector<std::string>{"Missing data file: ", file.string()});
    }
    std::stringstream text;
    text << in.rdbuf();
    auto doc = parse_json_document(text.str(), file.string());
    if (!doc.is_object()) {
        throw TypeError(std::vector<std::string>{file.string(), " does not hold an object"});
    }
    doc["current_mode"] = mode;
    write_file_atomically(file, to_saved_json(doc));
}

void ModeController::show_mode_name(const std::string& mode) {
    if (SHOW_MODE_NAME && view_)
        view_->update_display_element("active_mode_name", ValueDict{{"name", mode}});
}

bool ModeController::release_all() { return event_handlers_->release_all(); }

void ModeController::close() {
    std::exception_ptr first;
    {
        std::lock_guard lock(mode_mutex_);
        // Dropping the pending request keeps a later change_mode_if_needed from loading events
        // again after close.
        next_mode_ = current_mode_;
    }
    try {
        auto held = model_->get_event_names();
        std::vector<std::string> to_remove(held.begin(), held.end());
        // Every held event is removed, in sorted order, and none is added; a failure here is kept
        // so that the handlers still close.
        std::sort(to_remove.begin(), to_remove.end());
        event_mapper_->switch_events_in_model(*model_, to_remove, {});
    } catch (...) {
        first = std::current_exception();
    }
    try {
        event_handlers_->close();
    } catch (...) {
        if (!first) first = std::current_exception();
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace vantor
