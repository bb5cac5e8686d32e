#pragma once
// Interaction modes: each a named set of events of events.json. The controller loads the
// current mode into the model when it is made, records requests for another mode from any
// thread, applies the last one at the start of the next frame (switching only the events in
// which the two modes differ), writes the new mode back to mode_controller.json unless its
// name contains "idle", and shows the mode's name in the preview.

#include <memory>
#include <mutex>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "event_mapper.hpp"
#include "gesture_event_handlers/gesture_event_handlers.hpp"
#include "gesture_event_handlers/handler_view.hpp"
#include "platform/system_input.hpp"
#include "tools/json_editors/mode_editor.hpp"

namespace vantor {

class ModeController {
  public:
    // The mode name is shown through the display element "active_mode_name".
    static constexpr bool SHOW_MODE_NAME = true;

    // Reads mode_controller.json, builds the handler registry (with `system` as the input
    // backend, or the machine's when null) and the event mapper (events.json, gestures.json),
    // shows the current mode's name and loads its events. KeyError for a missing field, for a
    // mode without a successor in "iteration_order" (or with one that is no mode), and for a
    // "current_mode" that is no mode; failures of the first load pass through.
    ModeController(std::shared_ptr<Model> model, std::shared_ptr<HandlerView> view,
                   std::shared_ptr<platform::SystemInput> system = nullptr);
    ModeController(const ModeController&) = delete;
    ModeController& operator=(const ModeController&) = delete;

    // Records a request, replacing an earlier one; no value requests the successor of the
    // current mode. Any thread; a trigger may call it from inside a switch.
    void set_next_mode(const std::optional<std::string>& mode = std::nullopt);

    // Applies the pending request, if any (frame thread, between frames). A switch that fails
    // (an unknown mode included) drops the request unless a newer one came meanwhile, releases
    // all held input and raises RuntimeError "Could not change to the mode <name>" with the
    // cause nested. A mode saved to a file that cannot be written stays applied.
    void change_mode_if_needed();

    // Removes the events the model holds, releases all held input and closes the handlers (key
    // output thread, dictation), each even if another step fails; the first failure is raised
    // afterwards. A pending request is dropped.
    void close();

    std::string get_current_mode() const;
    // Releases every button, key, touch and pen the handlers hold.
    bool release_all();

  private:
    void load_tables();
    void persist_current_mode(const std::string& mode) const;
    void show_mode_name(const std::string& mode);

    ModeEditor mode_editor_;
    nlohmann::ordered_map<std::string, std::vector<std::string>> modes_;
    nlohmann::ordered_map<std::string, std::string> iteration_order_;

    mutable std::mutex mode_mutex_;  // held for single reads and writes of the two names only
    std::string current_mode_;       // guarded by mode_mutex_
    std::string next_mode_;          // guarded by mode_mutex_

    std::shared_ptr<Model> model_;
    std::shared_ptr<HandlerView> view_;
    std::shared_ptr<GestureEventHandlers> event_handlers_;
    std::unique_ptr<EventMapper> event_mapper_;
};

}  // namespace vantor
