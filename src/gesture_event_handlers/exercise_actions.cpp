/*
 * Carries out the keyboard and mouse side of exercise events and keeps the exercise counters in
 * step. trigger_action, held_action and release_action pick an output by action type. Key-downs go
 * through the scan-code keyboard and are recorded in held_, and release_held drains held_ with
 * key-ups. The exercises_displaying_ flag guards showing the shared display, and clearing always
 * lets held keys go before hiding the counters.
 */
#include "gesture_event_handlers/exercise_actions.hpp"

#include <iostream>
#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "tools/config.hpp"

namespace vantor {

namespace {

// The activated exercises of the current exercise mode, in stored order.
std::vector<std::string> activated_exercises_of_mode() {
    // A mode that is not text is a TypeError before anything is shown.
    const nlohmann::ordered_json mode = Config::instance().get_data("modules/body/mode");
    if (!mode.is_string()) throw TypeError("modules/body/mode must be text");
    std::string where = "body_gestures/exercises/";
    where.append(mode.get<std::string>());
    const nlohmann::ordered_json exercises = Config::instance().get_data(where);
    if (!exercises.is_object()) {
        throw TypeError(std::vector<std::string>{where, " must be a JSON object"});
    }
    std::vector<std::string> names;
    // Each entry must be an object with a boolean "activated"; the first one that is not throws,
    // so one malformed exercise stops the whole list.
    for (const auto& [name, entry] : exercises.items()) {
        const auto activated = entry.is_object() ? entry.find("activated") : entry.end();
        if (!entry.is_object() || activated == entry.end()) {
            throw KeyError(
                std::vector<std::string>{"Missing key ", "activated", " in ", where, "/", name});
        }
        if (!activated->is_boolean()) {
            throw TypeError(
                std::vector<std::string>{where, "/", name, "/activated must be true or false"});
        }
        if (activated->get<bool>()) names.push_back(name);
    }
    return names;
}

}  // namespace

ExerciseActions::ExerciseActions(std::shared_ptr<ExerciseDisplay> exercise_display,
                                 std::shared_ptr<platform::InputDispatcher> dispatcher)
    : exercise_display_(std::move(exercise_display)),
      keyboard_(dispatcher),
      clicker_(std::move(dispatcher)) {}

void ExerciseActions::trigger_action(const std::string& exercise, bool matching_count,
                                     const std::string& action_type,
                                     std::optional<std::int64_t> repeats,
                                     const std::optional<std::string>& key) {
    // The counted actions fire only when matching_count is true; key_down ignores it and goes down
    // on every repetition.
    if (action_type == "key_press" && matching_count) {
        // A key_press with no key sends nothing but still updates the counter below.
        if (key) keyboard_.key_press(*key);
    } else if (action_type == "left_click" && matching_count) {
        clicker_.left_click();
    } else if (action_type == "right_click" && matching_count) {
        clicker_.right_click();
    } else if (action_type == "key_down") {
        if (key) {
            keyboard_.key_down(*key);
            // Recorded so that release_held can send its key-up even when no release event
            // arrives.
            held_.add(*key);
        }
    }
    // Runs for every action type, including unknown ones and repetitions that did not match.
    exercise_display_->update_exercise_repeats(exercise, repeats);
}

void ExerciseActions::held_action(const std::string& action_type,
                                  const std::optional<std::string>& key) {
    if (action_type != "key_down" || !key) return;
    keyboard_.key_down(*key);
    held_.add(*key);
}

void ExerciseActions::release_action(const std::string& action_type,
                                     const std::optional<std::string>& key) {
    // Printed on every call, before the action type is checked.
    std::cout << "RELEASED" << std::endl;
    if (action_type != "key_down" || !key) return;
    // The key-up below is queued even when held_ did not list the key.
    held_.remove(*key);
    keyboard_.key_up(*key);
}

void ExerciseActions::release_held() {
    // Each key that held_ hands back gets one key-up.
    for (const std::string& key : held_.take()) keyboard_.key_up(key);
}

void ExerciseActions::clear_exercise_display() {
    // Keys go first, so hiding the counters at a forced end never leaves a key down.
    release_held();
    exercise_display_->clear_exericse_display();
    // Reset even if this handler never showed the counters, so the next set_exercise_display shows
    // them again.
    exercises_displaying_ = false;
}

void ExerciseActions::set_exercise_display(std::optional<std::vector<std::string>> exercises) {
    // A call while the counters are shown does nothing, even with a different list.
    if (exercises_displaying_) return;
    // The settings are read only when no names are given. A failure there throws before the flag
    // is set, so a later call can try again.
    if (!exercises) exercises = activated_exercises_of_mode();
    exercise_display_->set_exercise_display(std::move(exercises));
    exercises_displaying_ = true;
}

}  // namespace vantor
