/*
 * Turns each stage of a hit-target touch into circle updates and key or mouse output.
 * trigger_action and release_action first recolour the touched circle on the shared
 * ExtremityCircles and then send the action, while held_action only repeats a "key_down" key.
 * Every key sent down is also recorded in held_, so release_held can send its key-up.
 * set_extremity_circles and clear_extremity_circles turn circles_displaying_ on and off, which
 * stops the list from being set a second time.
 */
#include "gesture_event_handlers/extremity_actions.hpp"

#include "tools/config.hpp"

namespace vantor {

// keyboard_ copies the dispatcher and clicker_ then takes it by move. This works only because
// keyboard_ is declared, and so built, before clicker_.
ExtremityActions::ExtremityActions(std::shared_ptr<ExtremityCircles> extremity_circles,
                                   std::shared_ptr<platform::InputDispatcher> dispatcher)
    : extremity_circles_(std::move(extremity_circles)),
      keyboard_(dispatcher),
      clicker_(std::move(dispatcher)) {}

void ExtremityActions::trigger_action(const std::string& extremity, const std::string& action_type,
                                      std::int64_t repeats, const std::optional<std::string>& key) {
    extremity_circles_->update_extremity_circle(extremity, repeats, true);
    if (action_type == "key_down" && key) {
        keyboard_.key_down(*key);
        held_.add(*key);
    }
}

void ExtremityActions::held_action(const std::string& action_type,
                                   const std::optional<std::string>& key) {
    if (action_type != "key_down" || !key) return;
    keyboard_.key_down(*key);
    held_.add(*key);
}

void ExtremityActions::release_action(const std::string& extremity, const std::string& action_type,
                                      std::int64_t repeats, const std::optional<std::string>& key) {
    extremity_circles_->update_extremity_circle(extremity, repeats, false);
    if (action_type == "key_press") {
        if (key) keyboard_.key_press(*key);
    } else if (action_type == "key_down") {
        if (key) {
            held_.remove(*key);
            keyboard_.key_up(*key);
        }
    } else if (action_type == "left_click") {
        clicker_.left_click();
    } else if (action_type == "right_click") {
        clicker_.right_click();
    }
}

void ExtremityActions::set_extremity_circles(std::optional<std::vector<std::string>> extremities) {
    // Once the circles are shown, later calls keep the current list. The flag is set only after
    // the send returns, so a throwing call leaves it off.
    if (circles_displaying_) return;
    if (!extremities) {
        extremities =
            Config::instance().get_editor().get_activated_gesture_names("extremity_triggers");
    }
    extremity_circles_->set_extremity_circles_dict(std::move(extremities));
    circles_displaying_ = true;
}

void ExtremityActions::release_held() {
    for (const std::string& key : held_.take()) keyboard_.key_up(key);
}

void ExtremityActions::clear_extremity_circles() {
    release_held();
    extremity_circles_->clear_extremity_circles();
    circles_displaying_ = false;
}

}  // namespace vantor
