#pragma once
// The handler registry: resolves a (handler name, function name) pair of events.json to a
// trigger function. Each handler object is built once, on the first resolution that needs it,
// after the objects it needs, and shared from then on (one monitor tracker, one area of
// interest, ...). A handler whose construction failed leaves its slot empty, so the next
// resolution tries again. Resolution and the triggers run on the frame thread.
//
// Every function is declared once, in its handler class's table (see handler_table.hpp): the
// name lookup, the arity and the argument-count check of each call all come from that row.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/gesture_event.hpp"
#include "core/value.hpp"
#include "gesture_event_handlers/aoi_mouse.hpp"
#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/desktop_mouse.hpp"
#include "gesture_event_handlers/desktop_pen.hpp"
#include "gesture_event_handlers/desktop_touch.hpp"
#include "gesture_event_handlers/edit_config.hpp"
#include "gesture_event_handlers/exercise_actions.hpp"
#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_actions.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"
#include "gesture_event_handlers/extremity_walking.hpp"
#include "gesture_event_handlers/gamepad_actions.hpp"
#include "gesture_event_handlers/handler_table.hpp"
#include "gesture_event_handlers/handler_view.hpp"
#include "gesture_event_handlers/in_air_keyboard.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "gesture_event_handlers/mode_change.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "gesture_event_handlers/nose_box.hpp"
#include "gesture_event_handlers/transcription.hpp"
#include "platform/input_dispatcher.hpp"
#include "platform/system_input.hpp"

namespace vantor {

class GestureEventHandlers {
  public:
    // `mode_change_method` is the mode controller's request for a mode (no value: the next
    // one); `view` receives what the drawing handlers draw; `system` is the operating-system
    // input, or null to take the machine's backend when a handler first needs it; `dispatcher`
    // carries every key output, or null to build one over `system` when first needed.
    GestureEventHandlers(ModeChangeFn mode_change_method, std::shared_ptr<HandlerView> view,
                         std::shared_ptr<platform::SystemInput> system = nullptr,
                         std::shared_ptr<platform::InputDispatcher> dispatcher = nullptr);
    // close().
    ~GestureEventHandlers();
    GestureEventHandlers(const GestureEventHandlers&) = delete;
    GestureEventHandlers& operator=(const GestureEventHandlers&) = delete;

    // RuntimeError "Attempt to get an undefined event handler:" + name for an unknown handler,
    // "Attempt to get an undefined event handler function:" + name + " from " + handler for an
    // unknown function (the handler is built by then). Triggers check their arguments when
    // called and throw TypeError naming the function.
    TriggerFn get_handler_func(const std::string& handler_name, const std::string& function_name);

    // How many arguments the function that get_handler_func resolves for the pair accepts, so
    // a binding can be checked against the event's calls before any frame runs. No value for a
    // pair that does not resolve.
    static std::optional<TriggerArity> get_handler_func_arity(const std::string& handler_name,
                                                              const std::string& function_name);

    // One row of a handler table as the registry offers it: the handler name, the function name
    // (no value: any name, the parameter of the trigger, as the mode of "ModeChange") and the
    // arguments it accepts. Every row of every class, in registry order.
    struct FunctionInfo {
        std::string handler;
        std::optional<std::string> function;
        TriggerArity arity;
    };
    static std::vector<FunctionInfo> functions();

    // The modes that "ModeChange" may name (the mode controller's own copy of the modes). Until
    // set, mode_controller.json of the data folder is read when such a trigger is resolved.
    void set_mode_names(std::vector<std::string> mode_names);

    // Sends the release of every button, key, touch contact and pen that a built handler still
    // holds (stop, mode change, error paths), sends the queued key output at once, releases
    // every scan code still down and the latched modifiers; true when nothing stays held.
    bool release_all();
    // release_all(), then dictation stops typing and the key output's thread ends. Idempotent.
    void close();

    // The one dispatcher of every key output, the shared general key output and the dictation
    // switch (also handed to the in-air keyboard and the gamepad actions); built on first use.
    const std::shared_ptr<platform::InputDispatcher>& input_dispatcher();
    const std::shared_ptr<keyboard::Keyboard>& shared_keyboard();
    const std::shared_ptr<transcription::Transcriber>& shared_transcriber();
    // The exercise counters and the hit-target circles of the preview, one of each, shared by
    // the exercise, extremity, walking and gamepad handlers; built on first use.
    const std::shared_ptr<ExerciseDisplay>& shared_exercise_display();
    const std::shared_ptr<ExtremityCircles>& shared_extremity_circles();

    // The operating-system input every handler sends through: the one given at construction,
    // or the machine's backend, built on the first call (its error, e.g. no X display, passes
    // to the caller and the next call tries again).
    const std::shared_ptr<platform::SystemInput>& system();

  private:
    // A handler class as the registry knows it: its rows (with their arities) and how to bind
    // one of them to the shared handler object. Built from a table by handler_class().
    struct HandlerClass {
        std::string name;
        std::vector<FunctionInfo> functions;
        std::function<TriggerFn(GestureEventHandlers& self, const std::string& function)> resolve;
    };
    // The handler object a trigger of a mode-change class calls: the request bound when resolved.
    struct ModeRequest {
        TriggerFn request;
    };
    // Gets the shared handler object a resolution of `function` binds to, building it (and what
    // it needs) on first use.
    template <typename Handler>
    using Getter = std::shared_ptr<Handler> (GestureEventHandlers::*)(const std::string& function);

    // `error_name` is the handler name that the undefined-function error gives, when it is not
    // `name` itself.
    // `table` lives as long as the program.
    template <typename Handler>
    static HandlerClass handler_class(
        std::string name, std::span<const HandlerFunction<std::type_identity_t<Handler>>> table,
        Getter<Handler> get, std::string error_name = {});
    // Every handler class, in a fixed order; built once.
    static const std::vector<HandlerClass>& handler_classes();

    std::shared_ptr<ModeRequest> mode_change(const std::string& mode);
    std::shared_ptr<ModeRequest> iterative_mode_change(const std::string& ignored);
    std::shared_ptr<BaseMouse> desktop_mouse(const std::string& function);
    std::shared_ptr<BaseMouse> aoi_mouse(const std::string& function);
    std::shared_ptr<AreaOfInterest> area_of_interest(const std::string& function);
    std::shared_ptr<MonitorTracker> monitor_tracker(const std::string& function);
    std::shared_ptr<DesktopTouch> desktop_touch(const std::string& function);
    std::shared_ptr<DesktopPenInput> desktop_pen(const std::string& function);
    std::shared_ptr<NoseBox> nose_box(const std::string& function);
    std::shared_ptr<EditConfigFile> edit_config(const std::string& function);
    std::shared_ptr<keyboard::Keyboard> keyboard(const std::string& function);
    std::shared_ptr<transcription::Transcriber> transcriber(const std::string& function);
    std::shared_ptr<ExerciseActions> exercise_actions(const std::string& function);
    // Also shows its circles (once, until they are cleared) on every resolution of one of its
    // functions.
    std::shared_ptr<ExtremityActions> extremity_actions(const std::string& function);
    std::shared_ptr<ExtremityWalkingActions> extremity_walking(const std::string& function);
    std::shared_ptr<GamepadActions> gamepad_actions(const std::string& function);
    std::shared_ptr<InAirKeyboard> in_air_keyboard(const std::string& function);

    void check_mouse_initialized();
    void check_aoi_mouse_initialized();
    void check_aoi_initialized();
    void check_monitor_tracker_initialized();
    void check_touch_initialized();
    void check_pen_initialized();
    void check_nose_box_initialized();

    std::shared_ptr<HandlerView> view_;
    ModeChangeFn mode_change_method_;
    std::optional<std::vector<std::string>> mode_names_;
    std::shared_ptr<platform::SystemInput> system_;
    std::shared_ptr<AreaOfInterest> aoi_;
    std::shared_ptr<MonitorTracker> monitor_tracker_;
    std::shared_ptr<AOIMouse> aoi_mouse_;
    std::shared_ptr<DesktopMouse> mouse_;
    std::shared_ptr<DesktopTouch> touch_;
    std::shared_ptr<DesktopPenInput> pen_;
    std::shared_ptr<NoseBox> nose_box_;
    std::shared_ptr<EditConfigFile> edit_config_;
    std::shared_ptr<platform::InputDispatcher> dispatcher_;
    std::shared_ptr<keyboard::Keyboard> keyboard_;
    std::shared_ptr<transcription::Transcriber> transcriber_;
    std::shared_ptr<ExerciseDisplay> exercise_display_;
    std::shared_ptr<ExtremityCircles> extremity_circles_;
    std::shared_ptr<ExerciseActions> exercise_actions_;
    std::shared_ptr<ExtremityActions> extremity_actions_;
    std::shared_ptr<ExtremityWalkingActions> extremity_walking_;
    std::shared_ptr<GamepadActions> gamepad_actions_;
    std::shared_ptr<InAirKeyboard> in_air_keyboard_;
};

}  // namespace vantor
