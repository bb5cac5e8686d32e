/*
 * Keeps the exercise counters as name and count pairs in first-seen order, and sends the whole
 * list to the view's exercise display element after each change. set_exercise_display resets the
 * count of every stored name to zero, update_exercise_repeats sets or appends one count, and
 * clearing sends an empty list without forgetting the names.
 */
#include "gesture_event_handlers/exercise_display.hpp"

#include <algorithm>

#include "core/errors.hpp"

namespace vantor {

ExerciseDisplay::ExerciseDisplay(std::shared_ptr<HandlerView> view) : view_(std::move(view)) {}

void ExerciseDisplay::set_exercise_display(std::optional<std::vector<std::string>> exercises) {
    // The names are remembered, so a later call without names reuses them and resets their counts
    // to 0.
    if (!exercises && !exercises_) {
        throw RuntimeError(
            "set_exercise_display: no exercises to show; the first call must name them");
    }
    if (exercises) exercises_ = std::move(exercises);
    std::vector<std::pair<std::string, std::int64_t>> repeats;
    // A duplicate name appears once, at its first position: {"a", "b", "a"} gives a:0, b:0.
    for (const std::string& name : *exercises_) {
        const bool listed = std::any_of(repeats.begin(), repeats.end(),
                                        [&name](const auto& entry) { return entry.first == name; });
        if (!listed) repeats.emplace_back(name, 0);
    }
    exercise_repeats_ = std::move(repeats);
    send(exercise_repeats_);
}

void ExerciseDisplay::update_exercise_repeats(const std::optional<std::string>& exercise,
                                              std::optional<std::int64_t> repeats) {
    if (!exercise || !repeats) return;
    const auto it =
        std::find_if(exercise_repeats_.begin(), exercise_repeats_.end(),
                     [&exercise](const auto& entry) { return entry.first == *exercise; });
    if (it == exercise_repeats_.end()) {
        // An exercise not set up yet is appended at the end rather than refused.
        exercise_repeats_.emplace_back(*exercise, *repeats);
    } else {
        it->second = *repeats;
    }
    send(exercise_repeats_);
}

void ExerciseDisplay::clear_exericse_display() { send({}); }

void ExerciseDisplay::send(const std::vector<std::pair<std::string, std::int64_t>>& repeats) {
    // Without a view the counts still change; only the drawing is skipped.
    if (!view_) return;
    ValueDict dict;
    dict.reserve(repeats.size());
    for (const auto& [name, count] : repeats) dict.emplace_back(name, Value(count));
    view_->update_display_element("exercise_display_element",
                                  ValueDict{{"exericses_repeats_dict", Value(std::move(dict))}});
}

}  // namespace vantor
