/*
 * Builds gesture events from events.json entries and installs them in a model.
 * switch_events_in_model builds every requested event through build_event, gathers the gestures
 * they use, has the gesture loader add those and only then switches the model's events.
 * build_event checks the entry's fields, creates the event from its type and args, binds triggers
 * to handler functions, refuses unbound required triggers, sets body-part names and a lazy
 * system-input getter.
 */
#include "event_mapper.hpp"

#include <unordered_set>

#include "core/errors.hpp"
#include "gesture_events/gesture_events.hpp"
#include "tools/json_editors/event_editor.hpp"

namespace vantor {

namespace {

// Returns a required entry field by reference; a missing field throws KeyError naming the event
// and the field.
const nlohmann::ordered_json& field(const nlohmann::ordered_json& entry,
                                    const std::string& event_name, const char* name) {
    const auto it = entry.find(name);
    if (it == entry.end()) {
        throw KeyError(std::vector<std::string>{"The event ", event_name, " has no \"", name,
                                                "\" in events.json"});
    }
    return *it;
}

[[noreturn]] void malformed(const std::string& event_name, const std::string& what) {
    throw TypeError(std::vector<std::string>{"The event ", event_name, " in events.json: ", what});
}

}  // namespace

EventMapper::EventMapper(std::shared_ptr<GestureEventHandlers> event_handlers)
    : events_(EventEditor().get_all_data()), event_handlers_(std::move(event_handlers)) {}

std::shared_ptr<SimpleGestureEvent> EventMapper::build_event(const std::string& event_name) const {
    const auto entry_it = events_.find(event_name);
    if (entry_it == events_.end()) {
        throw KeyError(std::vector<std::string>{"No event named ", event_name, " in events.json"});
    }
    const auto& entry = *entry_it;
    // The shape checks come before the event is created, so a malformed entry never reaches the
    // event type; "args" is passed on unchecked, for the event type to judge.
    if (!entry.is_object()) malformed(event_name, "the entry must be an object");
    const auto& type = field(entry, event_name, "type");
    const auto& args = field(entry, event_name, "args");
    const auto& triggers = field(entry, event_name, "triggers");
    const auto& bodyparts = field(entry, event_name, "bodypart_names_to_type");
    if (!type.is_string()) malformed(event_name, "\"type\" must be text");
    if (!triggers.is_object()) malformed(event_name, "\"triggers\" must be an object");
    if (!bodyparts.is_object()) {
        malformed(event_name, "\"bodypart_names_to_type\" must be an object");
    }

    // get_event gives a builder for the type name, which is called at once with the args.
    const auto event = GestureEvents::get_event(type.get<std::string>())(args);

    TriggerFunctions funcs;
    TriggerArities arities;
    for (const auto& [trigger, pair] : triggers.items()) {
        // Example: "click": ["h", "f"] binds trigger click to function f of handler h; ["h"] or
        // [1, "f"] throws TypeError.
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
            malformed(event_name, "the trigger " + trigger +
                                      " must name a handler and a function, as two texts");
        }
        const auto handler = pair[0].get<std::string>();
        const auto function = pair[1].get<std::string>();
        funcs[trigger] = event_handlers_->get_handler_func(handler, function);
        // An arity is recorded only when the handler registry reports one; otherwise the trigger
        // is bound without it.
        if (const auto arity = GestureEventHandlers::get_handler_func_arity(handler, function)) {
            arities[trigger] = *arity;
        }
    }
    event->set_trigger_functions(funcs, arities);
    // Every unbound trigger is named at once, so one edit of the entry can fix them all.
    std::vector<std::string> unbound;
    for (const auto& trigger : event->required_triggers()) {
        if (!event->is_bound(trigger)) unbound.push_back(trigger);
    }
    if (!unbound.empty()) {
        std::string names;
        // Joins with ", ": unbound {a, b} gives "a, b" and the plural wording.
        for (const auto& trigger : unbound) names.append(names.empty() ? "" : ", ").append(trigger);
        throw RuntimeError(std::vector<std::string>{
            "The event ", event_name, " of type ", type.get<std::string>(),
            unbound.size() == 1 ? " needs its trigger " : " needs its triggers ", names,
            " bound in events.json"});
    }

    BodypartNames names;
    // Each body-part name maps to its type text; a type that is not text throws TypeError naming
    // the body part.
    for (const auto& [bodypart, bodypart_type] : bodyparts.items()) {
        if (!bodypart_type.is_string()) {
            malformed(event_name, "the body-part type of " + bodypart + " must be text");
        }
        names[bodypart] = bodypart_type.get<std::string>();
    }
    event->set_bodypart_names(names);
    // Asked only when the event first needs it, so events that never look at the screen never
    // build the backend; the handlers may be gone by then (stop), which answers none.
    event->set_system_input([handlers = std::weak_ptr<GestureEventHandlers>(
                                 event_handlers_)]() -> std::shared_ptr<platform::SystemInput> {
        // Holding only a weak pointer keeps the event from keeping the handlers alive.
        const auto live = handlers.lock();
        return live ? live->system() : nullptr;
    });
    return event;
}

void EventMapper::switch_events_in_model(Model& model,
                                         const std::vector<std::string>& event_names_to_remove,
                                         const std::vector<std::string>& event_names_to_add) {
    NamedEvents events_to_add;
    std::unordered_set<std::string> added;
    std::unordered_set<std::string> gestures_to_add;
    for (const auto& name : event_names_to_add) {
        // A repeated name is built only once, and its first occurrence keeps its place in the
        // order.
        if (!added.insert(name).second) continue;
        auto event = build_event(name);
        for (const auto& gesture : event->get_all_used_gestures()) gestures_to_add.insert(gesture);
        events_to_add.emplace_back(name, std::move(event));
    }
    // The gestures are added before the events switch over, so if adding throws, the model keeps
    // its old events.
    gesture_loader_.add_gestures_to_model(model, gestures_to_add);
    model.switch_events(event_names_to_remove, events_to_add);
}

}  // namespace vantor
