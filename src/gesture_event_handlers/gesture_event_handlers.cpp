#include "gesture_event_handlers/gesture_event_handlers.hpp"

#include <exception>
#include <iostream>
#include <variant>

#include "core/errors.hpp"
#include "core/numeric.hpp"

namespace vantor {

namespace {

[[noreturn]] void undefined_function(const std::string& name, const std::string& handler) {
    throw RuntimeError("Attempt to get an undefined event handler function:" + name + " from " +
                       handler);
}

void expect_count(const ValueList& args, std::size_t n, const std::string& label) {
    if (args.size() != n) {
        throw TypeError(std::vector<std::string>{label, " takes ", std::to_string(n),
                                                 " arguments, got ", std::to_string(args.size())});
    }
}

double number_at(const ValueList& args, std::size_t i, const std::string& label) {
    if (!args[i].is_number()) {
        throw TypeError(std::vector<std::string>{label, ": argument ", std::to_string(i + 1),
                                                 " must be a number, got ", args[i].kind_name()});
    }
    return args[i].as_number();
}

// The mouse functions, shared by both mice, with the shape of their arguments.
using Nullary = void (BaseMouse::*)();
using Unary = void (BaseMouse::*)(double);
using Binary = void (BaseMouse::*)(double, double);
struct MouseFunction {
    const char* name;
    std::variant<Nullary, Unary, Binary> op;
};
const MouseFunction kMouseFunctions[] = {
    {"move_cursor", &BaseMouse::move_cursor},
    {"move_cursor_relative", &BaseMouse::move_cursor_relative},
    {"left_click", &BaseMouse::left_click},
    {"left_press", &BaseMouse::left_press},
    {"left_release", &BaseMouse::left_release},
    {"right_click", &BaseMouse::right_click},
    {"right_press", &BaseMouse::right_press},
    {"right_release", &BaseMouse::right_release},
    {"double_click", &BaseMouse::double_click},
    {"scroll", &BaseMouse::scroll},
    {"zoom", &BaseMouse::zoom},
};

TriggerFn mouse_function(std::shared_ptr<BaseMouse> mouse, const std::string& name,
                         const std::string& handler) {
    for (const auto& f : kMouseFunctions) {
        if (name != f.name) continue;
        return [mouse = std::move(mouse), op = f.op,
                label = handler + "." + name](const ValueList& args) {
            BaseMouse& m = *mouse;
            std::visit(
                [&](auto member) {
                    using Op = decltype(member);
                    if constexpr (std::is_same_v<Op, Nullary>) {
                        expect_count(args, 0, label);
                        (m.*member)();
                    } else if constexpr (std::is_same_v<Op, Unary>) {
                        expect_count(args, 1, label);
                        (m.*member)(number_at(args, 0, label));
                    } else {
                        expect_count(args, 2, label);
                        (m.*member)(number_at(args, 0, label), number_at(args, 1, label));
                    }
                },
                op);
        };
    }
    undefined_function(name, handler);
}

// A camera point: two numbers in a list.
std::pair<double, double> point_at(const ValueList& args, std::size_t i, const std::string& label) {
    const auto& v = args[i];
    if (v.is_list() && v.as_list().size() == 2 && v.as_list()[0].is_number() &&
        v.as_list()[1].is_number()) {
        return {v.as_list()[0].as_number(), v.as_list()[1].as_number()};
    }
    throw TypeError(std::vector<std::string>{label, ": argument ", std::to_string(i + 1),
                                             " must be a pair of numbers, got ", v.kind_name()});
}

// An optional last argument: left out or none gives no value.
std::optional<std::pair<double, double>> optional_point(const ValueList& args,
                                                        const std::string& label) {
    if (args.size() > 1) expect_count(args, 1, label);
    if (args.empty() || args[0].is_none()) return std::nullopt;
    return point_at(args, 0, label);
}

// One row per function of a handler: its name, the arguments it accepts (no max: any number)
// and the adapter that takes the checked arguments to the handler.
template <typename Handler>
struct HandlerFunction {
    const char* name;
    std::size_t min_args;
    std::optional<std::size_t> max_args;
    void (*call)(Handler&, const ValueList&, const std::string& label);
};

template <typename Handler, std::size_t N>
const HandlerFunction<Handler>* find_function(const HandlerFunction<Handler> (&table)[N],
                                              const std::string& name) {
    for (const auto& f : table) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

template <typename Handler, std::size_t N>
TriggerFn table_function(std::shared_ptr<Handler> handler,
                         const HandlerFunction<Handler> (&table)[N], const std::string& name,
                         const std::string& handler_name) {
    const auto* f = find_function(table, name);
    if (f == nullptr) undefined_function(name, handler_name);
    return [handler = std::move(handler), f,
            label = handler_name + "." + name](const ValueList& args) {
        if (args.size() < f->min_args || (f->max_args && args.size() > *f->max_args)) {
            const std::string accepted =
                !f->max_args ? "at least " + std::to_string(f->min_args)
                : *f->max_args == f->min_args
                    ? std::to_string(f->min_args)
                    : std::to_string(f->min_args) + " to " + std::to_string(*f->max_args);
            throw TypeError(std::vector<std::string>{label, " takes ", accepted, " arguments, got ",
                                                     std::to_string(args.size())});
        }
        f->call(*handler, args, label);
    };
}

template <typename Handler, std::size_t N>
std::optional<TriggerArity> table_arity(const HandlerFunction<Handler> (&table)[N],
                                        const std::string& name) {
    const auto* f = find_function(table, name);
    if (f == nullptr) return std::nullopt;
    return TriggerArity{f->min_args, f->max_args};
}

const std::string& text_at(const ValueList& args, std::size_t i, const std::string& label) {
    if (!args[i].is_string()) {
        throw TypeError(std::vector<std::string>{label, ": argument ", std::to_string(i + 1),
                                                 " must be a text, got ", args[i].kind_name()});
    }
    return args[i].as_string();
}

using keyboard::Keyboard;
using KeyboardFunction = HandlerFunction<Keyboard>;
#define VANTOR_KEYBOARD_NULLARY(name, method)                                             \
    {                                                                                     \
        name, 0, 0, [](Keyboard& k, const ValueList&, const std::string&) { k.method(); } \
    }
const KeyboardFunction kKeyboardFunctions[] = {
    VANTOR_KEYBOARD_NULLARY("up_arrow_press", up_arrow_press),
    VANTOR_KEYBOARD_NULLARY("down_arrow_press", down_arrow_press),
    VANTOR_KEYBOARD_NULLARY("right_arrow_press", right_arrow_press),
    VANTOR_KEYBOARD_NULLARY("left_arrow_press", left_arrow_press),
    VANTOR_KEYBOARD_NULLARY("cut", cut),
    VANTOR_KEYBOARD_NULLARY("copy", copy),
    VANTOR_KEYBOARD_NULLARY("paste", paste),
    VANTOR_KEYBOARD_NULLARY("undo", undo),
    VANTOR_KEYBOARD_NULLARY("print", print),
    VANTOR_KEYBOARD_NULLARY("switch", switch_window),
    VANTOR_KEYBOARD_NULLARY("help", help),
    VANTOR_KEYBOARD_NULLARY("close", close),
    VANTOR_KEYBOARD_NULLARY("windows_key", windows_key),
    VANTOR_KEYBOARD_NULLARY("windows_run", windows_run),
    VANTOR_KEYBOARD_NULLARY("macros", macros),
    VANTOR_KEYBOARD_NULLARY("right_arrow", right_arrow),
    VANTOR_KEYBOARD_NULLARY("left_arrow", left_arrow),
    VANTOR_KEYBOARD_NULLARY("escape", escape),
    VANTOR_KEYBOARD_NULLARY("full_screen", full_screen),
    VANTOR_KEYBOARD_NULLARY("space", space),
    VANTOR_KEYBOARD_NULLARY("page_up", page_up),
    VANTOR_KEYBOARD_NULLARY("page_down", page_down),
    VANTOR_KEYBOARD_NULLARY("volume_up", volume_up),
    VANTOR_KEYBOARD_NULLARY("volume_down", volume_down),
    VANTOR_KEYBOARD_NULLARY("save", save),
    // Each name is an argument of its own.
    {"hotkey_combination", 0, std::nullopt,
     [](Keyboard& k, const ValueList& args, const std::string& label) {
         std::vector<std::string> names;
         for (std::size_t i = 0; i < args.size(); ++i) names.push_back(text_at(args, i, label));
         k.hotkey_combination(names);
     }},
    // One list of texts, or one text whose characters are the keys.
    {"key_combination", 1, 1,
     [](Keyboard& k, const ValueList& args, const std::string& label) {
         if (args[0].is_string()) return k.key_combination(args[0].as_string());
         if (!args[0].is_list()) {
             throw TypeError(std::vector<std::string>{
                 label, ": the keys must be a list of texts or a text, got ", args[0].kind_name()});
         }
         const auto& items = args[0].as_list();
         std::vector<std::string> keys;
         for (std::size_t i = 0; i < items.size(); ++i) keys.push_back(text_at(items, i, label));
         k.key_combination(keys);
     }},
};
#undef VANTOR_KEYBOARD_NULLARY

using transcription::Transcriber;
const HandlerFunction<Transcriber> kTranscriberFunctions[] = {
    {"start_transcribe", 0, 0,
     [](Transcriber& t, const ValueList&, const std::string&) { t.start_transcribe(); }},
    {"stop_transcribe", 0, 0,
     [](Transcriber& t, const ValueList&, const std::string&) { t.stop_transcribe(); }},
};

template <typename Handler>
TriggerFn nullary(std::shared_ptr<Handler> handler, void (Handler::*op)(), std::string label) {
    return [handler = std::move(handler), op, label = std::move(label)](const ValueList& args) {
        expect_count(args, 0, label);
        ((*handler).*op)();
    };
}

template <typename Handler>
TriggerFn camera_move(std::shared_ptr<Handler> handler, std::string label) {
    return [handler = std::move(handler), label = std::move(label)](const ValueList& args) {
        expect_count(args, 2, label);
        handler->move_cursor(number_at(args, 0, label), number_at(args, 1, label));
    };
}

}  // namespace

GestureEventHandlers::GestureEventHandlers(ModeChangeFn mode_change_method,
                                           std::shared_ptr<HandlerView> view,
                                           std::shared_ptr<platform::SystemInput> system,
                                           std::shared_ptr<platform::InputDispatcher> dispatcher)
    : view_(std::move(view)),
      mode_change_method_(std::move(mode_change_method)),
      system_(std::move(system)),
      dispatcher_(std::move(dispatcher)),
      // The handlers of the touch, pen, keyboard, nose box, configuration toggle and exercise
      // outputs join this table, in this order, as they are built.
      handlers_{
          {"ModeChange", &GestureEventHandlers::get_mode_change_func},
          {"IterativeModeChange", &GestureEventHandlers::get_mode_iterative_change_func},
          {"DesktopMouse", &GestureEventHandlers::get_desktop_mouse_func},
          {"AOIMouse", &GestureEventHandlers::get_aoi_mouse_func},
          {"AreaOfInterest", &GestureEventHandlers::get_aoi_func},
          {"MonitorTracker", &GestureEventHandlers::get_monitor_tracker_func},
          {"DesktopTouch", &GestureEventHandlers::get_desktop_touch_func},
          {"DesktopPenInput", &GestureEventHandlers::get_desktop_pen_func},
          {"NoseBox", &GestureEventHandlers::get_nose_box_func},
          {"EditConfigFile", &GestureEventHandlers::get_edit_config_func},
          {"Keyboard", &GestureEventHandlers::get_keyboard_func},
          {"Transcriber", &GestureEventHandlers::get_transcriber_func},
      } {}

GestureEventHandlers::~GestureEventHandlers() {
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
    for (const auto& [name, resolver] : handlers_) {
        if (name == handler_name) return (this->*resolver)(function_name);
    }
    throw RuntimeError(
        std::vector<std::string>{"Attempt to get an undefined event handler:", handler_name});
}

bool GestureEventHandlers::release_all() {
    bool all = true;
    if (mouse_) all = mouse_->release_all() && all;
    if (aoi_mouse_) all = aoi_mouse_->release_all() && all;
    if (touch_) all = touch_->release_all() && all;
    if (pen_) all = pen_->release_all() && all;
    if (dispatcher_) all = dispatcher_->release_all() && all;
    if (keyboard_) keyboard_->release_latched();
    return all;
}

void GestureEventHandlers::close() {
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
    if (!dispatcher_) dispatcher_ = std::make_shared<platform::InputDispatcher>(system());
    return dispatcher_;
}

const std::shared_ptr<keyboard::Keyboard>& GestureEventHandlers::shared_keyboard() {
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

TriggerFn GestureEventHandlers::get_keyboard_func(const std::string& name) {
    return table_function(shared_keyboard(), kKeyboardFunctions, name, "Keyboard");
}

TriggerFn GestureEventHandlers::get_transcriber_func(const std::string& name) {
    return table_function(shared_transcriber(), kTranscriberFunctions, name, "Transcriber");
}

const std::shared_ptr<platform::SystemInput>& GestureEventHandlers::system() {
    if (!system_) system_ = platform::system_input();
    return system_;
}

TriggerFn GestureEventHandlers::get_mode_change_func(const std::string& mode) {
    return make_mode_change_trigger(mode_change_method_, mode,
                                    mode_names_ ? *mode_names_ : defined_mode_names());
}

void GestureEventHandlers::set_mode_names(std::vector<std::string> mode_names) {
    mode_names_ = std::move(mode_names);
}

std::optional<TriggerArity> GestureEventHandlers::get_handler_func_arity(
    const std::string& handler_name, const std::string& function_name) {
    if (handler_name == "DesktopMouse" || handler_name == "AOIMouse") {
        for (const auto& f : kMouseFunctions) {
            if (function_name == f.name) {
                const std::size_t n = f.op.index();  // nullary, unary, binary
                return TriggerArity{n, n};
            }
        }
        return std::nullopt;
    }
    if (handler_name == "Keyboard") return table_arity(kKeyboardFunctions, function_name);
    if (handler_name == "Transcriber") return table_arity(kTranscriberFunctions, function_name);
    if (handler_name == "ModeChange") return TriggerArity{0, 0};
    if (handler_name == "IterativeModeChange") return TriggerArity{0, 1};
    struct Entry {
        const char* handler;
        const char* function;
        std::size_t min_args;
        std::size_t max_args;
    };
    static constexpr Entry kTable[] = {
        {"AreaOfInterest", "update_spacing_level", 0, 1},
        {"MonitorTracker", "change_monitor", 0, 0},
        {"DesktopTouch", "move_cursor", 2, 2},
        {"DesktopTouch", "singletap", 0, 0},
        {"DesktopTouch", "tap", 0, 0},
        {"DesktopTouch", "press", 0, 1},
        {"DesktopTouch", "release", 0, 0},
        {"DesktopPenInput", "move_cursor", 2, 2},
        {"DesktopPenInput", "tap", 0, 0},
        {"DesktopPenInput", "press", 0, 0},
        {"DesktopPenInput", "release", 0, 0},
        {"DesktopPenInput", "update_pressure", 1, 1},
        {"DesktopPenInput", "eraser_activate", 0, 0},
        {"DesktopPenInput", "eraser_deactivate", 0, 0},
        {"DesktopPenInput", "update_pen", 0, 0},
        {"NoseBox", "show_nose_box", 0, 1},
        {"NoseBox", "update_nose_box_centre", 1, 1},
        {"NoseBox", "remove_nose_box", 0, 0},
        {"EditConfigFile", "on_off_eye_gaze", 0, 0},
    };
    for (const auto& e : kTable) {
        if (handler_name == e.handler && function_name == e.function) {
            return TriggerArity{e.min_args, e.max_args};
        }
    }
    return std::nullopt;
}

TriggerFn GestureEventHandlers::get_mode_iterative_change_func(const std::string&) {
    return make_iterative_mode_change_trigger(mode_change_method_);
}

TriggerFn GestureEventHandlers::get_desktop_mouse_func(const std::string& name) {
    check_mouse_initialized();
    return mouse_function(mouse_, name, "DesktopMouse");
}

TriggerFn GestureEventHandlers::get_aoi_mouse_func(const std::string& name) {
    check_aoi_mouse_initialized();
    return mouse_function(aoi_mouse_, name, "AOIMouse");
}

TriggerFn GestureEventHandlers::get_aoi_func(const std::string& name) {
    check_aoi_initialized();
    if (name != "update_spacing_level") undefined_function(name, "AreaOfInterest");
    return [aoi = aoi_](const ValueList& args) {
        const std::string label = "AreaOfInterest.update_spacing_level";
        if (args.size() > 1) expect_count(args, 1, label);
        if (args.empty() || args[0].is_none()) {
            aoi->update_spacing_level(std::nullopt);
        } else if (args[0].is_int()) {
            aoi->update_spacing_level(args[0].as_int());
        } else {
            throw TypeError(std::vector<std::string>{
                label, ": the level must be a whole number or none, got ", args[0].kind_name()});
        }
    };
}

TriggerFn GestureEventHandlers::get_monitor_tracker_func(const std::string& name) {
    check_monitor_tracker_initialized();
    if (name != "change_monitor") undefined_function(name, "MonitorTracker");
    return [tracker = monitor_tracker_](const ValueList& args) {
        expect_count(args, 0, "MonitorTracker.change_monitor");
        tracker->change_monitor();
    };
}

TriggerFn GestureEventHandlers::get_desktop_touch_func(const std::string& name) {
    check_touch_initialized();
    const std::string label = "DesktopTouch." + name;
    if (name == "move_cursor") return camera_move(touch_, label);
    if (name == "singletap") return nullary(touch_, &DesktopTouch::singletap, label);
    if (name == "tap") return nullary(touch_, &DesktopTouch::tap, label);
    if (name == "release") return nullary(touch_, &DesktopTouch::release, label);
    if (name == "press") {
        return [touch = touch_, label](const ValueList& args) {
            touch->press(optional_point(args, label));
        };
    }
    undefined_function(name, "DesktopTouch");
}

TriggerFn GestureEventHandlers::get_desktop_pen_func(const std::string& name) {
    check_pen_initialized();
    const std::string label = "DesktopPenInput." + name;
    if (name == "move_cursor") return camera_move(pen_, label);
    if (name == "tap") return nullary(pen_, &DesktopPenInput::tap, label);
    if (name == "press") return nullary(pen_, &DesktopPenInput::press, label);
    if (name == "release") return nullary(pen_, &DesktopPenInput::release, label);
    if (name == "update_pen") return nullary(pen_, &DesktopPenInput::update_pen, label);
    if (name == "eraser_activate") return nullary(pen_, &DesktopPenInput::eraser_activate, label);
    if (name == "eraser_deactivate") {
        return nullary(pen_, &DesktopPenInput::eraser_deactivate, label);
    }
    if (name == "update_pressure") {
        return [pen = pen_, label](const ValueList& args) {
            expect_count(args, 1, label);
            const auto pressure = trunc_to_int64(number_at(args, 0, label));
            if (!pressure) {
                throw ValueError(label + ": the pressure must be a finite number");
            }
            pen->update_pressure(*pressure);
        };
    }
    undefined_function(name, "DesktopPenInput");
}

TriggerFn GestureEventHandlers::get_nose_box_func(const std::string& name) {
    check_nose_box_initialized();
    const std::string label = "NoseBox." + name;
    if (name == "show_nose_box") {
        return [box = nose_box_, label](const ValueList& args) {
            box->update_nose_box(optional_point(args, label));
        };
    }
    if (name == "update_nose_box_centre") {
        return [box = nose_box_, label](const ValueList& args) {
            expect_count(args, 1, label);
            box->update_nose_box_centre(point_at(args, 0, label));
        };
    }
    if (name == "remove_nose_box") return nullary(nose_box_, &NoseBox::remove_nose_box, label);
    undefined_function(name, "NoseBox");
}

TriggerFn GestureEventHandlers::get_edit_config_func(const std::string& name) {
    if (!edit_config_) edit_config_ = std::make_shared<EditConfigFile>();
    if (name != "on_off_eye_gaze") undefined_function(name, "EyeEventSwitch");
    return [editor = edit_config_](const ValueList& args) {
        expect_count(args, 0, "EditConfigFile.on_off_eye_gaze");
        editor->switch_boolean("handlers/eye_mode_switch/enable");
    };
}

void GestureEventHandlers::check_touch_initialized() {
    if (touch_) return;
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
    if (!monitor_tracker_) monitor_tracker_ = std::make_shared<MonitorTracker>(*system());
}

void GestureEventHandlers::check_mouse_initialized() {
    if (mouse_) return;
    check_monitor_tracker_initialized();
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
