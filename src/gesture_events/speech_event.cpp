/*
 * Binds one spoken phrase to a trigger of the same name. Each update calls that trigger with the
 * hotkey names as arguments, or with none.
 */
#include "gesture_events/speech_event.hpp"

#include "gesture_events/event_args.hpp"

namespace vantor {

namespace {

TriggerForms phrase_forms(const std::string& phrase,
                          const std::optional<std::vector<std::string>>& combo) {
    // The one declared count is the combo's length, so fire_ accepts the arguments that update
    // builds. Example: {"ctrl", "c"} declares 2, and no combo declares 0.
    return {{phrase, {combo ? combo->size() : 0}}};
}

}  // namespace

SpeechEvent::SpeechEvent(std::string phrase, std::optional<std::vector<std::string>> hotkey_combo)
    : SimpleGestureEvent({phrase}, phrase_forms(phrase, hotkey_combo), {"speech"}),
      phrase_(std::move(phrase)),
      hotkey_combo_(std::move(hotkey_combo)) {
    gestures_["speech"][phrase_] = nullptr;
}

std::shared_ptr<SimpleGestureEvent> SpeechEvent::create(const nlohmann::ordered_json& args) {
    const EventArgs a("SpeechEvent", args, {"phrase", "hotkey_combo"});
    std::optional<std::vector<std::string>> combo;
    if (a.has("hotkey_combo")) combo = a.text_list_or("hotkey_combo", {});
    return std::make_shared<SpeechEvent>(a.text("phrase"), std::move(combo));
}

void SpeechEvent::check_state_() { state_ = slot_("speech", phrase_) != nullptr; }

void SpeechEvent::update() {
    ValueList args;
    if (hotkey_combo_) {
        for (const auto& key : *hotkey_combo_) args.emplace_back(key);
    }
    fire_(phrase_, args);
}

}  // namespace vantor
