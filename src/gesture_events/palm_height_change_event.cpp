/*
 * Sorts the palm height of the hand holding "facing_camera" into a level and calls "level_change"
 * with a new level only after that level has been read for n_frames_for_switch_ frames in a row.
 * Binding the trigger checks the bounds, set_up announces the starting level, update counts frames
 * each frame, and force_deactivate calls the trigger with no arguments.
 */
#include "gesture_events/palm_height_change_event.hpp"

#include <algorithm>
#include <limits>

#include "core/errors.hpp"
#include "gesture_events/event_args.hpp"
#include "hand_module/hand_measures.hpp"
#include "tools/settings.hpp"

namespace vantor {

// Both declared counts are needed: one argument when a level is announced and none from
// force_deactivate, and both binding and fire_ check calls against them.
PalmHeightChangeEvent::PalmHeightChangeEvent(std::optional<int> active_level)
    : SimpleGestureEvent({"facing_camera"}, {{"level_change", {1, 0}}}, {"hand"}),
      palm_height_levels_(settings::number_list("events/palm_height_change/levels")),
      n_frames_for_switch_(settings::integer("events/palm_height_change/frames_for_switch")),
      active_level_(active_level),
      prev_level_(active_level) {
    gestures_["hand"]["facing_camera"] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> PalmHeightChangeEvent::create(
    const nlohmann::ordered_json& args) {
    const EventArgs a("PalmHeightChangeEvent", args, {"active_level"});
    const auto level = a.optional_int("active_level");
    if (level &&
        (*level < std::numeric_limits<int>::min() || *level > std::numeric_limits<int>::max())) {
        a.wrong_kind("active_level", "a level number");
    }
    return std::make_shared<PalmHeightChangeEvent>(
        level ? std::optional<int>(static_cast<int>(*level)) : std::nullopt);
}

void PalmHeightChangeEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    const auto it = funcs.find("level_change");
    // Only a non-empty handler is checked, and before the base stores anything, so a bad level
    // list keeps the old bindings. The two-argument base overload ends in this virtual call, so it
    // is checked there too.
    if (it != funcs.end() && it->second) check_levels_fit_spacing();
    SimpleGestureEvent::set_trigger_functions(funcs);
}

void PalmHeightChangeEvent::check_levels_fit_spacing() const {
    const auto spacing = settings::number_list("handlers/aoi/spacing_levels");
    const auto& levels = palm_height_levels_;
    const bool fits = !levels.empty() && levels.front() <= 0.0 &&
                      std::is_sorted(levels.begin(), levels.end()) &&
                      levels.size() <= spacing.size();
    if (!fits) {
        throw ValueError(std::vector<std::string>{
            "Setting events/palm_height_change/levels must start at 0 or below, be in "
            "ascending order and have no more levels than handlers/aoi/spacing_levels (",
            std::to_string(spacing.size()), ")"});
    }
}

std::optional<int> PalmHeightChangeEvent::get_level() const {
    const auto gesture = slot_("hand", "facing_camera");
    const auto position = gesture ? latest_position_(*gesture) : nullptr;
    const auto h = position ? palm_height(*position) : std::nullopt;
    if (!h) return std::nullopt;
    // The level is one less than the index of the first bound above the height. With bounds {0.0,
    // 0.3, 0.6}, a height of 0.4 gives 1, 0.7 gives 2 and -0.1 gives -1.
    for (std::size_t i = 0; i < palm_height_levels_.size(); ++i) {
        if (*h < palm_height_levels_[i]) return static_cast<int>(i) - 1;
    }
    return static_cast<int>(palm_height_levels_.size()) - 1;
}

void PalmHeightChangeEvent::set_up() { fire_("level_change", {active_level_.value_or(0)}); }

void PalmHeightChangeEvent::update() {
    const auto level = get_level();
    if (!level) return;
    if (!state_ || level == active_level_) {
        frame_count_ = 0;
        return;
    }
    // Example with n_frames_for_switch_ 3 and active level 1: readings 2, 2, 2 fire on the third
    // frame. Readings 2, 3, 3, 3 restart the count at the 3 and fire on the last frame.
    if (level != prev_level_) frame_count_ = 0;
    ++frame_count_;
    if (frame_count_ == n_frames_for_switch_) {
        fire_("level_change", {*level});
        active_level_ = level;
    }
    prev_level_ = level;
}

void PalmHeightChangeEvent::force_deactivate() { fire_("level_change"); }

void PalmHeightChangeEvent::check_state_() { state_ = slot_("hand", "facing_camera") != nullptr; }

}  // namespace vantor
