#pragma once
// The exercise counters of the preview: an ordered map of exercise name to repeat count, sent
// whole to "exercise_display_element" (under the argument "exericses_repeats_dict") on every
// change. One object is shared by the exercise, walking and gamepad handlers, so whichever of them
// sets its list last replaces the others' counters. Clearing only sends an empty map: the list and
// the counts are kept, and the next update shows them all again. Frame thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gesture_event_handlers/handler_view.hpp"

namespace vantor {

class ExerciseDisplay {
  public:
    // Sends nothing. Without a view (no preview) the counters are kept but drawn nowhere.
    explicit ExerciseDisplay(std::shared_ptr<HandlerView> view);

    // Shows every name with count 0 (a repeated name once, at its first place), dropping every
    // earlier count. Without names the last list given is shown again; RuntimeError, with nothing
    // changed or sent, when no list was ever given.
    void set_exercise_display(std::optional<std::vector<std::string>> exercises = std::nullopt);
    // Sets one count (a name not listed yet goes at the end) and shows all counters; nothing
    // happens when either value is missing.
    void update_exercise_repeats(const std::optional<std::string>& exercise,
                                 std::optional<std::int64_t> repeats);
    // Hides the counters; the list and the counts are kept.
    void clear_exericse_display();

    const std::optional<std::vector<std::string>>& exercises() const { return exercises_; }
    const std::vector<std::pair<std::string, std::int64_t>>& exercise_repeats() const {
        return exercise_repeats_;
    }

  private:
    void send(const std::vector<std::pair<std::string, std::int64_t>>& repeats);

    std::shared_ptr<HandlerView> view_;
    std::optional<std::vector<std::string>> exercises_;
    // In the order the names were first added.
    std::vector<std::pair<std::string, std::int64_t>> exercise_repeats_;
};

}  // namespace vantor
