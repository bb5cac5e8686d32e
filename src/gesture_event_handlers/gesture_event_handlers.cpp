/*
 * Maps the handler and function names of the events settings to callable triggers. Each handler
 * class has a table of rows (function name, argument bounds, adapter), and each adapter turns a
 * ValueList into a typed call. handler_class wraps a table into a HandlerClass: its resolve gets
 * or builds the handler object through a member getter and returns a closure that checks the
 * argument count and runs the adapter. GestureEventHandlers owns the handler objects and creates
 * each on first request together with what it depends on. release_all and close let go of held
 * input across every handler already built.
 */
#include "gesture_event_handlers/gesture_event_handlers.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <iostream>
#include <utility>

#include "core/errors.hpp"
#include "core/numeric.hpp"

namespace vantor {

namespace {

using namespace handler_args;

// Always throws. resolve relies on [[noreturn]] and so needs no return statement after the call.
[[noreturn]] void undefined_function(const std::string& name, const std::string& handler) {
    throw RuntimeError("Attempt to get an undefined event handler function:" + name + " from " +
                       handler);
}

// The count check every trigger makes before its adapter runs: "<label> takes <n> arguments,
// got <m>", with n the bound that was missed.
void check_count(const ValueList& args, std::size_t min_args, std::size_t max_args,
                 const std::string& label) {
    // The upper bound is checked first. With bounds 1 to 2 and four arguments, the message is
    // "<label> takes 2 arguments, got 4".
    if (args.size() > max_args) {
        throw TypeError(std::vector<std::string>{label, " takes ", std::to_string(max_args),
                                                 " arguments, got ", std::to_string(args.size())});
    }
    if (args.size() < min_args) {
        // With bounds 3 to 5 and two arguments this reads "takes at least 3 arguments, got 2".
        // Equal bounds, such as 2 to 2, read "takes 2 arguments".
        throw TypeError(std::vector<std::string>{
            label, min_args == max_args ? " takes " : " takes at least ", std::to_string(min_args),
            " arguments, got ", std::to_string(args.size())});
    }
}

TriggerArity arity_of(std::size_t min_args, std::size_t max_args) {
    // A row whose upper bound is kUnbounded reports no maximum. hotkey_combination, for example,
    // gives {0, no maximum}, while every other row reports both bounds.
    TriggerArity arity{min_args, std::nullopt};
    if (max_args != kUnbounded) arity.max_args = max_args;
    return arity;
}

// ---- The handler tables: one per handler class, one row per function. ----

// Both mice (the desktop one and the one inside the area of interest).
const HandlerFunction<BaseMouse> kMouseFunctions[] = {
    {"move_cursor", 2, 2, two_numbers<BaseMouse, &BaseMouse::move_cursor>},
    {"move_cursor_relative", 2, 2, two_numbers<BaseMouse, &BaseMouse::move_cursor_relative>},
    {"left_click", 0, 0, none<BaseMouse, &BaseMouse::left_click>},
    {"left_press", 0, 0, none<BaseMouse, &BaseMouse::left_press>},
    {"left_release", 0, 0, none<BaseMouse, &BaseMouse::left_release>},
    {"right_click", 0, 0, none<BaseMouse, &BaseMouse::right_click>},
    {"right_press", 0, 0, none<BaseMouse, &BaseMouse::right_press>},
    {"right_release", 0, 0, none<BaseMouse, &BaseMouse::right_release>},
    {"double_click", 0, 0, none<BaseMouse, &BaseMouse::double_click>},
    {"scroll", 1, 1, one_number<BaseMouse, &BaseMouse::scroll>},
    {"zoom", 1, 1, one_number<BaseMouse, &BaseMouse::zoom>},
};

// A single row. The lambda accepts a missing argument, none, or a value for which is_int holds;
// any other kind is a TypeError naming the kind.
const HandlerFunction<AreaOfInterest> kAreaOfInterestFunctions[] = {
    {"update_spacing_level", 0, 1,
     [](AreaOfInterest& aoi, const ValueList& args, const std::string& label) {
         // Both a missing argument and none pass no value: [] and [none] call
         // update_spacing_level(nullopt), while [3] passes 3.
         if (args.empty() || args[0].is_none()) {
             aoi.update_spacing_level(std::nullopt);
         } else if (args[0].is_int()) {
             aoi.update_spacing_level(args[0].as_int());
         } else {
             throw TypeError(std::vector<std::string>{
                 label, ": the level must be a whole number or none, got ", args[0].kind_name()});
         }
     }},
};

const HandlerFunction<MonitorTracker> kMonitorTrackerFunctions[] = {
    {"change_monitor", 0, 0, none<MonitorTracker, &MonitorTracker::change_monitor>},
};

const HandlerFunction<DesktopTouch> kTouchFunctions[] = {
    {"move_cursor", 2, 2, two_numbers<DesktopTouch, &DesktopTouch::move_cursor>},
    {"singletap", 0, 0, none<DesktopTouch, &DesktopTouch::singletap>},
    {"tap", 0, 0, none<DesktopTouch, &DesktopTouch::tap>},
    {"press", 0, 1,
     [](DesktopTouch& touch, const ValueList& args, const std::string& label) {
         // The row has already capped the count at one, so optional_point sees either no argument
         // or a single point.
         touch.press(optional_point(args, label));
     }},
    {"release", 0, 0, none<DesktopTouch, &DesktopTouch::release>},
};

const HandlerFunction<DesktopPenInput> kPenFunctions[] = {
    {"move_cursor", 2, 2, two_numbers<DesktopPenInput, &DesktopPenInput::move_cursor>},
    {"tap", 0, 0, none<DesktopPenInput, &DesktopPenInput::tap>},
    {"press", 0, 0, none<DesktopPenInput, &DesktopPenInput::press>},
    {"release", 0, 0, none<DesktopPenInput, &DesktopPenInput::release>},
    {"update_pressure", 1, 1,
     [](DesktopPenInput& pen, const ValueList& args, const std::string& label) {
         // The number is truncated to an int64, so 12.9 becomes 12. When trunc_to_int64 gives no
         // value, the error reports a pressure that is not finite.
         const auto pressure = trunc_to_int64(number_at(args, 0, label));
         if (!pressure) throw ValueError(label + ": the pressure must be a finite number");
         pen.update_pressure(*pressure);
     }},
    {"eraser_activate", 0, 0, none<DesktopPenInput, &DesktopPenInput::eraser_activate>},
    {"eraser_deactivate", 0, 0, none<DesktopPenInput, &DesktopPenInput::eraser_deactivate>},
    {"update_pen", 0, 0, none<DesktopPenInput, &DesktopPenInput::update_pen>},
};

const HandlerFunction<NoseBox> kNoseBoxFunctions[] = {
    {"show_nose_box", 0, 1,
     [](NoseBox& box, const ValueList& args, const std::string& label) {
         box.update_nose_box(optional_point(args, label));
     }},
    {"update_nose_box_centre", 1, 1,
     [](NoseBox& box, const ValueList& args, const std::string& label) {
         box.update_nose_box_centre(point_at(args, 0, label));
     }},
    {"remove_nose_box", 0, 0, none<NoseBox, &NoseBox::remove_nose_box>},
};

const HandlerFunction<EditConfigFile> kEditConfigFunctions[] = {
    {"on_off_eye_gaze", 0, 0,
     [](EditConfigFile& editor, const ValueList&, const std::string&) {
         // The arguments are unused. Each call switches the boolean stored at this settings path.
         editor.switch_boolean("handlers/eye_mode_switch/enable");
     }},
};

const std::string& text_at(const ValueList& args, std::size_t i, const std::string& label) {
    // index i must already lie within the count that check_count allowed, because args[i] is read
    // without a bounds check. The message numbers arguments from 1, so i = 0 reads "argument 1".
    if (!args[i].is_string()) {
        throw TypeError(std::vector<std::string>{label, ": argument ", std::to_string(i + 1),
                                                 " must be a text, got ", args[i].kind_name()});
    }
    return args[i].as_string();
}

using keyboard::Keyboard;

template <std::size_t I>
void run_shortcut(Keyboard& k, const ValueList&, const std::string&) {
    // There is one instantiation per shortcut index, so each row's call is a plain function that
    // looks up its shortcut by I.
    k.shortcut(keyboard::kShortcuts[I]);
}

// A row per shortcut of keyboard::kShortcuts, then the functions that take key names.
template <std::size_t... I>
constexpr std::array<HandlerFunction<Keyboard>, sizeof...(I) + 2> keyboard_functions(
    std::index_sequence<I...>) {
    // The pack expansion puts one zero-argument row per shortcut first, in kShortcuts order,
    // followed by the two rows that take key names. The array size sizeof...(I) + 2 counts exactly
    // these rows.
    return {{
        {keyboard::kShortcuts[I].name, 0, 0, run_shortcut<I>}...,
        // Each name is an argument of its own.
        {"hotkey_combination", 0, kUnbounded,
         [](Keyboard& k, const ValueList& args, const std::string& label) {
             std::vector<std::string> names;
             // Every argument must be text. ("ctrl", "c") gives {"ctrl", "c"}, and zero arguments
             // give an empty list.
             for (std::size_t i = 0; i < args.size(); ++i) names.push_back(text_at(args, i, label));
             k.hotkey_combination(names);
         }},
        // One list of texts, or one text whose characters are the keys.
        {"key_combination", 1, 1,
         [](Keyboard& k, const ValueList& args, const std::string& label) {
             // A single text goes to the string overload. For a list, text_at is applied to the
             // items, so a non-text item is reported with its position in the list as the argument
             // number.
             if (args[0].is_string()) return k.key_combination(args[0].as_string());
             if (!args[0].is_list()) {
                 throw TypeError(std::vector<std::string>{
                     label, ": the keys must be a list of texts or a text, got ",
                     args[0].kind_name()});
             }
             const auto& items = args[0].as_list();
             std::vector<std::string> keys;
             for (std::size_t i = 0; i < items.size(); ++i) {
                 keys.push_back(text_at(items, i, label));
             }
             k.key_combination(keys);
         }},
    }};
}
// Built at compile time from the shortcut count, so a shortcut added to keyboard::kShortcuts gets
// its row here with no further change.
constexpr auto kKeyboardFunctions =
    keyboard_functions(std::make_index_sequence<std::size(keyboard::kShortcuts)>());

using transcription::Transcriber;
const HandlerFunction<Transcriber> kTranscriberFunctions[] = {
    {"start_transcribe", 0, 0, none<Transcriber, &Transcriber::start_transcribe>},
    {"stop_transcribe", 0, 0, none<Transcriber, &Transcriber::stop_transcribe>},
};

// ---- The body exercise handlers. ----

// Argument `i` as a whole number.
std::int64_t body_int_at(const ValueList& args, std::size_t i, const std::string& label) {
    // Only values for which is_int holds pass; anything else is a TypeError naming the 1-based
    // position and the kind that was given.
    if (!args[i].is_int()) {
        throw TypeError(std::vector<std::string>{label, ": argument ", std::to_string(i + 1),
                                                 " must be a whole number, got ",
                                                 args[i].kind_name()});
    }
    return args[i].as_int();
}

// Argument `i` as a whole number, or no value when left out or none.
std::optional<std::int64_t> body_optional_int_at(const ValueList& args, std::size_t i,
                                                 const std::string& label) {
    // An index past the given arguments counts as left out. This lets adapters read trailing
    // optional arguments without checking the count first.
    if (i >= args.size() || args[i].is_none()) return std::nullopt;
    return body_int_at(args, i, label);
}

bool body_bool_at(const ValueList& args, std::size_t i, const std::string& label) {
    if (!args[i].is_bool()) {
        throw TypeError(std::vector<std::string>{label, ": argument ", std::to_string(i + 1),
                                                 " must be true or false, got ",
                                                 args[i].kind_name()});
    }
    return args[i].as_bool();
}

// Argument `i` as a text (a key name), or no value when left out or none.
std::optional<std::string> body_optional_text_at(const ValueList& args, std::size_t i,
                                                 const std::string& label) {
    // Same rule as body_optional_int_at: a missing index or none gives no value, and any other
    // non-text value is a TypeError from text_at.
    if (i >= args.size() || args[i].is_none()) return std::nullopt;
    return text_at(args, i, label);
}

// Argument `i` as a list of texts; entries that are none are left out.
std::vector<std::string> body_text_list_at(const ValueList& args, std::size_t i,
                                           const std::string& label) {
    if (!args[i].is_list()) {
        throw TypeError(std::vector<std::string>{label, ": argument ", std::to_string(i + 1),
                                                 " must be a list of texts, got ",
                                                 args[i].kind_name()});
    }
    const ValueList& items = args[i].as_list();
    std::vector<std::string> texts;
    for (std::size_t j = 0; j < items.size(); ++j) {
        // None entries are dropped, so ["w", none, "a"] gives {"w", "a"}. Any other entry that is
        // not text is a TypeError.
        if (items[j].is_none()) continue;
        if (!items[j].is_string()) {
            throw TypeError(std::vector<std::string>{label, ": argument ", std::to_string(i + 1),
                                                     " must be a list of texts, got a ",
                                                     items[j].kind_name(), " in it"});
        }
        texts.push_back(items[j].as_string());
    }
    return texts;
}

// An optional list of names as the only argument: left out or none gives no value.
std::optional<std::vector<std::string>> body_optional_names(const ValueList& args,
                                                            const std::string& label) {
    // No argument, or none, gives nullopt to the handler, while an explicit [] stays an empty
    // list; the two are different requests.
    if (args.empty() || args[0].is_none()) return std::nullopt;
    return body_text_list_at(args, 0, label);
}

const HandlerFunction<ExerciseActions> kExerciseActionsFunctions[] = {
    {"set_exercise_display", 0, 1,
     [](ExerciseActions& h, const ValueList& args, const std::string& label) {
         h.set_exercise_display(body_optional_names(args, label));
     }},
    {"trigger_action", 3, 5,
     [](ExerciseActions& h, const ValueList& args, const std::string& label) {
         // With only three arguments the count defaults to 0. An explicit fourth argument of none
         // gives no value instead, and the fifth, the key, may be left out.
         h.trigger_action(text_at(args, 0, label), body_bool_at(args, 1, label),
                          text_at(args, 2, label),
                          args.size() > 3 ? body_optional_int_at(args, 3, label)
                                          : std::optional<std::int64_t>(0),
                          body_optional_text_at(args, 4, label));
     }},
    {"held_action", 1, 2,
     [](ExerciseActions& h, const ValueList& args, const std::string& label) {
         h.held_action(text_at(args, 0, label), body_optional_text_at(args, 1, label));
     }},
    {"release_action", 1, 2,
     [](ExerciseActions& h, const ValueList& args, const std::string& label) {
         h.release_action(text_at(args, 0, label), body_optional_text_at(args, 1, label));
     }},
    {"clear_exercise_display", 0, 0,
     none<ExerciseActions, &ExerciseActions::clear_exercise_display>},
};

const HandlerFunction<ExtremityActions> kExtremityActionsFunctions[] = {
    {"set_extremity_circles", 0, 1,
     [](ExtremityActions& h, const ValueList& args, const std::string& label) {
         h.set_extremity_circles(body_optional_names(args, label));
     }},
    {"trigger_action", 2, 4,
     [](ExtremityActions& h, const ValueList& args, const std::string& label) {
         // The count defaults to 0 when left out. Unlike ExerciseActions, a count that is given
         // must pass is_int, so none is refused.
         h.trigger_action(text_at(args, 0, label), text_at(args, 1, label),
                          args.size() > 2 ? body_int_at(args, 2, label) : 0,
                          body_optional_text_at(args, 3, label));
     }},
    {"held_action", 1, 2,
     [](ExtremityActions& h, const ValueList& args, const std::string& label) {
         h.held_action(text_at(args, 0, label), body_optional_text_at(args, 1, label));
     }},
    {"release_action", 2, 4,
     [](ExtremityActions& h, const ValueList& args, const std::string& label) {
         h.release_action(text_at(args, 0, label), text_at(args, 1, label),
                          args.size() > 2 ? body_int_at(args, 2, label) : 0,
                          body_optional_text_at(args, 3, label));
     }},
    {"clear_extremity_circles", 0, 0,
     none<ExtremityActions, &ExtremityActions::clear_extremity_circles>},
};

const HandlerFunction<ExtremityWalkingActions> kExtremityWalkingFunctions[] = {
    {"walking_trigger_action", 2, 2,
     [](ExtremityWalkingActions& h, const ValueList& args, const std::string& label) {
         // The row requires both arguments, but the second may be none, which reaches
         // walking_trigger_action as no key.
         h.walking_trigger_action(body_int_at(args, 0, label),
                                  body_optional_text_at(args, 1, label));
     }},
    {"held_action", 1, 1,
     [](ExtremityWalkingActions& h, const ValueList& args, const std::string& label) {
         h.held_action(body_optional_text_at(args, 0, label));
     }},
    {"walking_release_action", 1, 1,
     [](ExtremityWalkingActions& h, const ValueList& args, const std::string& label) {
         h.walking_release_action(body_optional_text_at(args, 0, label));
     }},
    {"extremity_trigger_action", 2, 2,
     [](ExtremityWalkingActions& h, const ValueList& args, const std::string& label) {
         h.extremity_trigger_action(text_at(args, 0, label), body_int_at(args, 1, label));
     }},
    {"extremity_release_action", 2, 2,
     [](ExtremityWalkingActions& h, const ValueList& args, const std::string& label) {
         h.extremity_release_action(text_at(args, 0, label), body_int_at(args, 1, label));
     }},
    {"set_displays", 0, 0, none<ExtremityWalkingActions, &ExtremityWalkingActions::set_displays>},
    {"clear_display", 0, 0, none<ExtremityWalkingActions, &ExtremityWalkingActions::clear_display>},
};

const HandlerFunction<GamepadActions> kGamepadFunctions[] = {
    {"walking_trigger_action", 2, 2,
     [](GamepadActions& h, const ValueList& args, const std::string& label) {
         // The key list is read with body_text_list_at, so none entries are dropped before the
         // keys reach the handler.
         h.walking_trigger_action(body_int_at(args, 0, label), body_text_list_at(args, 1, label));
     }},
    {"held_action", 1, 1,
     [](GamepadActions& h, const ValueList& args, const std::string& label) {
         h.held_action(body_text_list_at(args, 0, label));
     }},
    {"walking_release_action", 1, 1,
     [](GamepadActions& h, const ValueList& args, const std::string& label) {
         h.walking_release_action(body_text_list_at(args, 0, label));
     }},
    {"extremity_trigger_action", 2, 3,
     [](GamepadActions& h, const ValueList& args, const std::string& label) {
         h.extremity_trigger_action(text_at(args, 0, label), body_int_at(args, 1, label),
                                    body_optional_text_at(args, 2, label));
     }},
    {"extremity_release_action", 2, 3,
     [](GamepadActions& h, const ValueList& args, const std::string& label) {
         h.extremity_release_action(text_at(args, 0, label), body_int_at(args, 1, label),
                                    body_optional_text_at(args, 2, label));
     }},
    {"set_displays", 1, 1,
     [](GamepadActions& h, const ValueList& args, const std::string& label) {
         h.set_displays(body_text_list_at(args, 0, label));
     }},
    {"clear_display", 0, 0, none<GamepadActions, &GamepadActions::clear_display>},
};

const HandlerFunction<InAirKeyboard> kInAirKeyboardFunctions[] = {
    // One map of hand type to the fingertips [x, y, landmark name] of that hand.
    {"key_selection", 1, 1,
     [](InAirKeyboard& k, const ValueList& args, const std::string& label) {
         // Only the outer value is checked here; the per-hand fingertip entries are passed on as
         // they are.
         if (!args[0].is_dict()) {
             throw TypeError(std::vector<std::string>{
                 label, ": argument 1 must be a map of hand type to fingertips, got ",
                 args[0].kind_name()});
         }
         k.key_selection(args[0].as_dict());
     }},
    // Hand type, click gesture name, seconds held.
    {"click", 3, 3,
     [](InAirKeyboard& k, const ValueList& args, const std::string& label) {
         // The third argument is read with number_at, so the time held need not be a whole number.
         k.click(text_at(args, 0, label), text_at(args, 1, label), number_at(args, 2, label));
     }},
    {"release", 2, 2,
     [](InAirKeyboard& k, const ValueList& args, const std::string& label) {
         k.release(text_at(args, 0, label), text_at(args, 1, label));
     }},
    {"clear", 0, 0, none<InAirKeyboard, &InAirKeyboard::clear_keyboard_keys>},
};

// The mode-change classes take any function name: the request was bound when resolved.
template <typename Request>
void pass_request(Request& request, const ValueList& args, const std::string&) {
    // The arguments go to the bound request unchanged. The row's bounds, 0 for ModeChange and 0 to
    // 1 for IterativeModeChange, were checked before this call.
    request.request(args);
}

}  // namespace

template <typename Handler>
GestureEventHandlers::HandlerClass GestureEventHandlers::handler_class(
    std::string name, std::span<const HandlerFunction<std::type_identity_t<Handler>>> table,
    Getter<Handler> get, std::string error_name) {
    HandlerClass c;
    c.name = name;
    for (const auto& row : table) {
        // A row whose name pointer is null is listed without a function name.
        // get_handler_func_arity treats such an entry as matching every function.
        c.functions.push_back({name, row.name ? std::optional<std::string>(row.name) : std::nullopt,
                               arity_of(row.min_args, row.max_args)});
    }
    // An empty error_name means errors name the class itself. Among the classes built below, only
    // EditConfigFile passes another name.
    if (error_name.empty()) error_name = name;
    // The lambda copies the span, the getter and both names, so it stays usable after
    // handler_class returns. The span itself must point at tables that live as long, which the
    // namespace-scope and static tables do.
    c.resolve = [table, get, name, error_name](GestureEventHandlers& self,
                                               const std::string& function) -> TriggerFn {
        // Built before the name is looked up: an unknown function leaves the handler built.
        std::shared_ptr<Handler> handler = (self.*get)(function);
        for (const HandlerFunction<Handler>& row : table) {
            // The first matching row wins. A kAnyName row matches every function name, which is
            // how the mode-change classes accept any name.
            if (row.name != kAnyName && function != row.name) continue;
            // The closure keeps the handler alive and holds its own copy of the row. The label,
            // such as "Keyboard.key_combination", prefixes every error message.
            return [handler = std::move(handler), row,
                    label = name + "." + function](const ValueList& args) {
                // The count is checked on every call rather than at resolve time, because the
                // arguments only exist once the trigger fires.
                check_count(args, row.min_args, row.max_args, label);
                row.call(*handler, args, label);
            };
        }
        undefined_function(function, error_name);
    };
    return c;
}

const std::vector<GestureEventHandlers::HandlerClass>& GestureEventHandlers::handler_classes() {
    using Self = GestureEventHandlers;
    // These tables and the class list below are built on the first call; every later call returns
    // the same vector.
    static const HandlerFunction<ModeRequest> kModeChangeFunctions[] = {
        {kAnyName, 0, 0, pass_request<ModeRequest>},
    };
    static const HandlerFunction<ModeRequest> kIterativeModeChangeFunctions[] = {
        {kAnyName, 0, 1, pass_request<ModeRequest>},
    };
    // The handler name of events.json, the class's table, the member that gives its object.
    static const std::vector<HandlerClass> classes = {
        handler_class("ModeChange", kModeChangeFunctions, &Self::mode_change),
        handler_class("IterativeModeChange", kIterativeModeChangeFunctions,
                      &Self::iterative_mode_change),
        handler_class("DesktopMouse", kMouseFunctions, &Self::desktop_mouse),
        handler_class("AOIMouse", kMouseFunctions, &Self::aoi_mouse),
        handler_class("AreaOfInterest", kAreaOfInterestFunctions, &Self::area_of_interest),
        handler_class("MonitorTracker", kMonitorTrackerFunctions, &Self::monitor_tracker),
        handler_class("DesktopTouch", kTouchFunctions, &Self::desktop_touch),
        handler_class("DesktopPenInput", kPenFunctions, &Self::desktop_pen),
        handler_class("NoseBox", kNoseBoxFunctions, &Self::nose_box),
        handler_class("EditConfigFile", kEditConfigFunctions, &Self::edit_config, "EyeEventSwitch"),
        handler_class("Keyboard", kKeyboardFunctions, &Self::keyboard),
        handler_class("Transcriber", kTranscriberFunctions, &Self::transcriber),
        handler_class("ExerciseActions", kExerciseActionsFunctions, &Self::exercise_actions),
        handler_class("ExtremityActions", kExtremityActionsFunctions, &Self::extremity_actions),
        handler_class("ExtremityWalkingActions", kExtremityWalkingFunctions,
                      &Self::extremity_walking),
        handler_class("GamepadActions", kGamepadFunctions, &Self::gamepad_actions),
        handler_class("InAirKeyboard", kInAirKeyboardFunctions, &Self::in_air_keyboard),
    };
    return classes;
}

// view, system and dispatcher may each be empty. system() and input_dispatcher() then create the
// last two on first need.
GestureEventHandlers::GestureEventHandlers(ModeChangeFn mode_change_method,
                                           std::shared_ptr<HandlerView> view,
                                           std::shared_ptr<platform::SystemInput> system,
                                           std::shared_ptr<platform::InputDispatcher> dispatcher)
    : view_(std::move(view)),
      mode_change_method_(std::move(mode_change_method)),
      system_(std::move(system)),
      dispatcher_(std::move(dispatcher)) {}

GestureEventHandlers::~GestureEventHandlers() {
    // A destructor must not throw, so a failure of close is printed and swallowed.
    try {
        close();
    } catch (const std::exception& e) {
        std::cout << "Releasing the input failed: " << describe_exception(e) << std::endl;
    } catch (...) {
        std::cout << "Releasing the input failed" << std::endl;
    }
}

TriggerFn GestureEventHandlers::get_handler_func(const std::string& handler_name,
                                                 const std::string& function_name) {
    for (const HandlerClass& c : handler_classes()) {
        // Class names are matched in table order. Errors from resolve, such as a failure to build
        // the handler or an unknown function, reach the caller unchanged.
        if (c.name == handler_name) return c.resolve(*this, function_name);
    }
    throw RuntimeError(
        std::vector<std::string>{"Attempt to get an undefined event handler:", handler_name});
}

std::optional<TriggerArity> GestureEventHandlers::get_handler_func_arity(
    const std::string& handler_name, const std::string& function_name) {
    for (const HandlerClass& c : handler_classes()) {
        if (c.name != handler_name) continue;
        for (const FunctionInfo& f : c.functions) {
            // Returns the first entry that names this function or has no function name. No value
            // comes back for an unknown class or function, and unlike get_handler_func no handler
            // is built.
            if (!f.function || *f.function == function_name) return f.arity;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Concatenates every class's entries in class order. DesktopMouse and AOIMouse contribute the same
// function names, each under its own class.
std::vector<GestureEventHandlers::FunctionInfo> GestureEventHandlers::functions() {
    std::vector<FunctionInfo> all;
    for (const HandlerClass& c : handler_classes()) {
        all.insert(all.end(), c.functions.begin(), c.functions.end());
    }
    return all;
}

void GestureEventHandlers::set_mode_names(std::vector<std::string> mode_names) {
    // Only ModeChange requests built after this call use these names, since mode_change reads
    // mode_names_ when it builds a request.
    mode_names_ = std::move(mode_names);
}

bool GestureEventHandlers::release_all() {
    // Only handlers already built are touched; none is created here.
    bool all = true;
    // The body handlers first forget what they hold; the dispatcher then lets it all go.
    if (exercise_actions_) exercise_actions_->release_held();
    if (extremity_actions_) extremity_actions_->release_held();
    if (extremity_walking_) extremity_walking_->release_held();
    if (gamepad_actions_) gamepad_actions_->release_held();
    // Writing the call before `&& all` keeps every release running after an earlier one reports
    // failure; the result is false if any of them did.
    if (mouse_) all = mouse_->release_all() && all;
    if (aoi_mouse_) all = aoi_mouse_->release_all() && all;
    if (touch_) all = touch_->release_all() && all;
    if (pen_) all = pen_->release_all() && all;
    if (dispatcher_) all = dispatcher_->release_all() && all;
    if (keyboard_) keyboard_->release_latched();
    return all;
}

void GestureEventHandlers::close() {
    // Each step runs even when an earlier one throws. The first exception is kept and rethrown
    // only after the dispatcher is closed.
    std::exception_ptr first;
    try {
        release_all();
    } catch (...) {
        first = std::current_exception();
    }
    try {
        if (transcriber_) transcriber_->close();
    } catch (...) {
        if (!first) first = std::current_exception();
    }
    if (dispatcher_) dispatcher_->close();
    if (first) std::rethrow_exception(first);
}

const std::shared_ptr<platform::InputDispatcher>& GestureEventHandlers::input_dispatcher() {
    // Created on first use from system(), which may itself create the system input.
    if (!dispatcher_) dispatcher_ = std::make_shared<platform::InputDispatcher>(system());
    return dispatcher_;
}

const std::shared_ptr<keyboard::Keyboard>& GestureEventHandlers::shared_keyboard() {
    // One keyboard shared by the Keyboard class, GamepadActions and InAirKeyboard.
    if (!keyboard_) keyboard_ = std::make_shared<keyboard::Keyboard>(input_dispatcher());
    return keyboard_;
}

const std::shared_ptr<transcription::Transcriber>& GestureEventHandlers::shared_transcriber() {
    if (!transcriber_) {
        // Each start of dictation types through a new key output on the same dispatcher.
        transcriber_ =
            std::make_shared<transcription::Transcriber>(view_, [dispatcher = input_dispatcher()] {
                return std::make_shared<keyboard::Keyboard>(dispatcher);
            });
    }
    return transcriber_;
}

std::shared_ptr<keyboard::Keyboard> GestureEventHandlers::keyboard(const std::string&) {
    // The function name is unused; every function of the class runs on the same object.
    return shared_keyboard();
}

std::shared_ptr<transcription::Transcriber> GestureEventHandlers::transcriber(const std::string&) {
    return shared_transcriber();
}

const std::shared_ptr<ExerciseDisplay>& GestureEventHandlers::shared_exercise_display() {
    if (!exercise_display_) exercise_display_ = std::make_shared<ExerciseDisplay>(view_);
    return exercise_display_;
}

const std::shared_ptr<ExtremityCircles>& GestureEventHandlers::shared_extremity_circles() {
    if (!extremity_circles_) extremity_circles_ = std::make_shared<ExtremityCircles>(view_);
    return extremity_circles_;
}

std::shared_ptr<ExerciseActions> GestureEventHandlers::exercise_actions(const std::string&) {
    if (!exercise_actions_) {
        // ExerciseActions is given the dispatcher rather than the shared keyboard, together with
        // the exercise display shared with the walking and gamepad handlers.
        exercise_actions_ =
            std::make_shared<ExerciseActions>(shared_exercise_display(), input_dispatcher());
    }
    return exercise_actions_;
}

std::shared_ptr<ExtremityActions> GestureEventHandlers::extremity_actions(
    const std::string& function) {
    if (!extremity_actions_) {
        extremity_actions_ =
            std::make_shared<ExtremityActions>(shared_extremity_circles(), input_dispatcher());
    }
    // Only for a name the handler has: an unknown one is refused right after this.
    for (const auto& row : kExtremityActionsFunctions) {
        // Resolving any known function shows the circles. set_extremity_circles returns at once
        // while they are already displayed, so repeated resolves send nothing more.
        if (function == row.name) {
            extremity_actions_->set_extremity_circles();
            break;
        }
    }
    return extremity_actions_;
}

std::shared_ptr<ExtremityWalkingActions> GestureEventHandlers::extremity_walking(
    const std::string&) {
    if (!extremity_walking_) {
        // The exercise display and the circles are shared with the other body handlers, so
        // whichever handler sets its list last replaces the others' list.
        extremity_walking_ = std::make_shared<ExtremityWalkingActions>(
            shared_exercise_display(), shared_extremity_circles(), input_dispatcher());
    }
    return extremity_walking_;
}

std::shared_ptr<GamepadActions> GestureEventHandlers::gamepad_actions(const std::string&) {
    if (!gamepad_actions_) {
        gamepad_actions_ = std::make_shared<GamepadActions>(
            shared_exercise_display(), shared_extremity_circles(), shared_keyboard());
    }
    return gamepad_actions_;
}

std::shared_ptr<InAirKeyboard> GestureEventHandlers::in_air_keyboard(const std::string&) {
    if (!in_air_keyboard_) {
        // Built on first use together with the shared keyboard, the shared transcriber and the
        // system input, each made here if still missing.
        in_air_keyboard_ = std::make_shared<InAirKeyboard>(view_, shared_keyboard(),
                                                           shared_transcriber(), system());
    }
    return in_air_keyboard_;
}

const std::shared_ptr<platform::SystemInput>& GestureEventHandlers::system() {
    // Created on first need when the constructor was given none.
    if (!system_) system_ = platform::system_input();
    return system_;
}

// ---- The handler objects, built on first use. ----

std::shared_ptr<GestureEventHandlers::ModeRequest> GestureEventHandlers::mode_change(
    const std::string& mode) {
    // Builds a new ModeRequest on every resolve instead of caching it, because each request binds
    // its own mode: the function name of the event. The stored names are used when set, otherwise
    // defined_mode_names().
    return std::make_shared<ModeRequest>(ModeRequest{make_mode_change_trigger(
        mode_change_method_, mode, mode_names_ ? *mode_names_ : defined_mode_names())});
}

std::shared_ptr<GestureEventHandlers::ModeRequest> GestureEventHandlers::iterative_mode_change(
    const std::string&) {
    // The function name is ignored, and each resolve gets its own request.
    return std::make_shared<ModeRequest>(
        ModeRequest{make_iterative_mode_change_trigger(mode_change_method_)});
}

std::shared_ptr<BaseMouse> GestureEventHandlers::desktop_mouse(const std::string&) {
    check_mouse_initialized();
    return mouse_;
}

std::shared_ptr<BaseMouse> GestureEventHandlers::aoi_mouse(const std::string&) {
    check_aoi_mouse_initialized();
    return aoi_mouse_;
}

std::shared_ptr<AreaOfInterest> GestureEventHandlers::area_of_interest(const std::string&) {
    check_aoi_initialized();
    return aoi_;
}

std::shared_ptr<MonitorTracker> GestureEventHandlers::monitor_tracker(const std::string&) {
    check_monitor_tracker_initialized();
    return monitor_tracker_;
}

std::shared_ptr<DesktopTouch> GestureEventHandlers::desktop_touch(const std::string&) {
    check_touch_initialized();
    return touch_;
}

std::shared_ptr<DesktopPenInput> GestureEventHandlers::desktop_pen(const std::string&) {
    check_pen_initialized();
    return pen_;
}

std::shared_ptr<NoseBox> GestureEventHandlers::nose_box(const std::string&) {
    check_nose_box_initialized();
    return nose_box_;
}

std::shared_ptr<EditConfigFile> GestureEventHandlers::edit_config(const std::string&) {
    if (!edit_config_) edit_config_ = std::make_shared<EditConfigFile>();
    return edit_config_;
}

void GestureEventHandlers::check_touch_initialized() {
    if (touch_) return;
    // Touch and pen depend on the area of interest, which depends on the monitor tracker, so each
    // check first builds whatever is still missing.
    check_aoi_initialized();
    touch_ = std::make_shared<DesktopTouch>(aoi_, system());
}

void GestureEventHandlers::check_pen_initialized() {
    if (pen_) return;
    check_aoi_initialized();
    pen_ = std::make_shared<DesktopPenInput>(aoi_, system());
}

void GestureEventHandlers::check_nose_box_initialized() {
    if (nose_box_) return;
    check_monitor_tracker_initialized();
    nose_box_ = std::make_shared<NoseBox>(view_, monitor_tracker_);
}

void GestureEventHandlers::check_monitor_tracker_initialized() {
    // Dereferences system(), which creates the system input when absent.
    if (!monitor_tracker_) monitor_tracker_ = std::make_shared<MonitorTracker>(*system());
}

void GestureEventHandlers::check_mouse_initialized() {
    if (mouse_) return;
    check_monitor_tracker_initialized();
    // The desktop mouse uses the monitor tracker directly, while the AOI mouse, touch and pen are
    // built on aoi_.
    mouse_ = std::make_shared<DesktopMouse>(monitor_tracker_, system());
}

void GestureEventHandlers::check_aoi_initialized() {
    if (aoi_) return;
    check_monitor_tracker_initialized();
    aoi_ = std::make_shared<AreaOfInterest>(view_, monitor_tracker_);
}

void GestureEventHandlers::check_aoi_mouse_initialized() {
    if (aoi_mouse_) return;
    check_aoi_initialized();
    aoi_mouse_ = std::make_shared<AOIMouse>(aoi_, system());
}

}  // namespace vantor
