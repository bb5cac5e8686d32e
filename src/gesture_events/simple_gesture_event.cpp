/*
 * Holds the shared mechanics of gesture events. Construction fixes the trigger names and the
 * argument counts each may be called with. set_trigger_functions binds handlers against them, and
 * set_bodypart_names maps the model's body-part names to the event's types. The gesture
 * notifications fill or empty the slots a concrete event declared and recompute the state each
 * time. The concrete event reads its slots through slot_ and latest_position_ in update and calls
 * handlers through fire_.
 */
#include "gesture_events/simple_gesture_event.hpp"

#include <algorithm>
#include <set>

#include "core/errors.hpp"
#include "core/position.hpp"

namespace vantor {

namespace {

NameSet keys_of(const TriggerForms& forms) {
    NameSet names;
    for (const auto& [name, counts] : forms) names.insert(name);
    return names;
}

// Sorted, so that the message does not depend on hash order.
template <class Names>
std::string describe_names(const Names& names) {
    // Example: {"b", "a"} gives "{'a', 'b'}", and an empty set gives "{}".
    std::set<std::string> sorted(names.begin(), names.end());
    std::string out = "{";
    for (const auto& name : sorted) {
        if (out.size() > 1) out += ", ";
        out += "'" + name + "'";
    }
    return out + "}";
}

std::string describe_counts(const std::vector<std::size_t>& counts) {
    std::string out;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Example: {1, 0} gives "1 and 0", and {1, 2, 3} gives "1, 2 and 3".
        if (i > 0) out += i + 1 == counts.size() ? " and " : ", ";
        out += std::to_string(counts[i]);
    }
    return out;
}

// Example: a minimum of 1 with no maximum gives "1 or more", 1 and 1 give "1", and 0 and 2 give "0
// to 2".
std::string describe_arity(const TriggerArity& arity) {
    if (!arity.max_args) return std::to_string(arity.min_args) + " or more";
    if (*arity.max_args == arity.min_args) return std::to_string(arity.min_args);
    return std::to_string(arity.min_args) + " to " + std::to_string(*arity.max_args);
}

}  // namespace

SimpleGestureEvent::SimpleGestureEvent(NameSet gesture_types, TriggerForms trigger_forms,
                                       NameSet bodypart_types)
    : GestureEvent(std::move(gesture_types), keys_of(trigger_forms), std::move(bodypart_types)),
      trigger_forms_(std::move(trigger_forms)) {
    // Every trigger starts unbound, so event_triggers_ holds exactly the declared names.
    // check_names_ rejects any other name, and fire_ skips the empty entries.
    for (const auto& [name, counts] : trigger_forms_) event_triggers_[name] = TriggerFn();
}

void SimpleGestureEvent::check_names_(const TriggerFunctions& funcs) const {
    // Every name is checked before anything is stored, so one unknown name leaves all bindings as
    // they were.
    for (const auto& [name, fn] : funcs) {
        if (event_triggers_.find(name) == event_triggers_.end()) {
            throw RuntimeError(std::vector<std::string>{"Unable to add trigger to event. ", name,
                                                        " not defined in event class."});
        }
    }
}

void SimpleGestureEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    check_names_(funcs);
    // An empty function is stored as well, which unbinds that trigger.
    for (const auto& [name, fn] : funcs) event_triggers_[name] = fn;
}

void SimpleGestureEvent::set_trigger_functions(
    const TriggerFunctions& funcs,
    const nlohmann::ordered_map<std::string, TriggerArity>& arities) {
    check_names_(funcs);
    for (const auto& [name, fn] : funcs) {
        const auto arity = arities.find(name);
        if (arity == arities.end()) continue;
        const auto& counts = trigger_forms_.at(name);
        // Every declared count must fit, since the event may call the trigger with any of them.
        // Example: "level_change" is declared with {1, 0}, so a handler taking exactly 1 argument
        // fails on 0, and the message reports "1 and 0" against "1".
        for (const auto count : counts) {
            const bool fits = count >= arity->second.min_args &&
                              (!arity->second.max_args || count <= *arity->second.max_args);
            if (!fits) {
                throw RuntimeError(std::vector<std::string>{
                    "Unable to bind trigger ", name, ": the event calls it with ",
                    describe_counts(counts), " argument(s), but the handler function takes ",
                    describe_arity(arity->second)});
            }
        }
    }
    // This is a virtual call, so a derived override, such as the palm level check, runs after the
    // arity check.
    set_trigger_functions(funcs);
}

void SimpleGestureEvent::set_bodypart_names(const BodypartNames& name_to_type) {
    NameSet given;
    // Only the mapped types are tested, and extra mappings are allowed. Example: types {dom_hand,
    // off_hand} with only "Left" mapped to "dom_hand" fails, and the message names both sets.
    for (const auto& [name, type] : name_to_type) given.insert(type);
    const bool covered = std::all_of(bodypart_types_.begin(), bodypart_types_.end(),
                                     [&](const std::string& t) { return given.count(t) > 0; });
    if (!covered) {
        throw RuntimeError(std::vector<std::string>{
            "Unable to add bodypart names to event. ", describe_names(bodypart_types_),
            " expected, but ", describe_names(given), " given"});
    }
    BodypartNames copy(name_to_type);  // ordered_map copies construct but do not assign
    bodypart_name_to_type_ = std::move(copy);
}

// Concrete events must override update and check_state_; reaching these base versions is an error.
void SimpleGestureEvent::update() { throw NotImplementedError(); }

void SimpleGestureEvent::check_state_() { throw NotImplementedError(); }

bool SimpleGestureEvent::get_state() const {
    // The protocol reads the state as a query, but it is always recomputed first; events are
    // never created const, so the cast is sound.
    const_cast<SimpleGestureEvent*>(this)->check_state_();
    return state_;
}

std::shared_ptr<Gesture>* SimpleGestureEvent::find_slot_(const Gesture& gesture) {
    // A gesture is placed by its body part's mapped type and then by its own name. A gesture with
    // no matching slot is not tracked.
    const auto type = bodypart_name_to_type_.find(gesture.get_bodypart_name());
    if (type == bodypart_name_to_type_.end()) return nullptr;
    // A mapped type the event keeps no slots for is ignored like an unmapped body part.
    const auto slots = gestures_.find(type->second);
    if (slots == gestures_.end()) return nullptr;
    const auto slot = slots->second.find(gesture.get_name());
    if (slot == slots->second.end()) return nullptr;
    return &slot->second;
}

void SimpleGestureEvent::notify_gesture_activated(const std::shared_ptr<Gesture>& gesture) {
    if (!gesture) return;
    auto* slot = find_slot_(*gesture);
    if (slot == nullptr) return;
    *slot = gesture;
    // The state is recomputed at once, so get_state and the next update see the new slot.
    check_state_();
}

void SimpleGestureEvent::notify_gesture_deactivated(const std::shared_ptr<Gesture>& gesture) {
    if (!gesture) return;
    auto* slot = find_slot_(*gesture);
    if (slot == nullptr) return;
    // Only the slot is emptied. Events with a held flag keep their state true here, so their
    // update can still fire the release.
    slot->reset();
    check_state_();
}

bool SimpleGestureEvent::is_bound_(const std::string& trigger) const {
    const auto it = event_triggers_.find(trigger);
    return it != event_triggers_.end() && static_cast<bool>(it->second);
}

bool SimpleGestureEvent::fire_(const std::string& trigger, const ValueList& args) {
    const auto forms = trigger_forms_.find(trigger);
    // The argument count is checked before the binding, so a wrong count fails even while the
    // trigger is unbound.
    if (forms == trigger_forms_.end() ||
        std::find(forms->second.begin(), forms->second.end(), args.size()) == forms->second.end()) {
        // The forms are what binding was checked against; calling outside them is a fault here.
        throw AssertionError(
            std::vector<std::string>{"Trigger ", trigger, " called outside its declared forms"});
    }
    const auto it = event_triggers_.find(trigger);
    if (it == event_triggers_.end() || !it->second) return false;
    // A copy: the handler may rebind triggers (a mode change) while it runs.
    const TriggerFn fn = it->second;
    fn(args);
    return true;
}

std::shared_ptr<Gesture> SimpleGestureEvent::slot_(const std::string& type,
                                                   const std::string& name) const {
    const auto slots = gestures_.find(type);
    if (slots == gestures_.end()) return nullptr;
    const auto slot = slots->second.find(name);
    if (slot == slots->second.end()) return nullptr;
    return slot->second;
}

std::shared_ptr<Position> SimpleGestureEvent::latest_position_(const Gesture& gesture) {
    if (gesture.get_frames_stored() == 0) return nullptr;
    return gesture.get_last_position();
}

}  // namespace vantor
