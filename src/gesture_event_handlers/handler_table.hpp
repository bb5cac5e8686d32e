#pragma once
// The shape of a handler class's function table. Each function a handler class offers to
// events.json is one row: its name, the number of arguments it accepts and an adapter that
// turns the event's arguments into the call. The registry (gesture_event_handlers.cpp) resolves
// names and reports arities from these rows only, and checks the argument count of every call
// against the row before the adapter runs, so the accepted range and the dispatch cannot drift.
//
// Adding a handler class: write its table (kFooFunctions) next to the others and add one line
// to the registry's list of classes, naming the table and the member that builds (or returns)
// the shared handler object.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"

namespace vantor {

// max_args of a function that takes any number of arguments.
inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
// name of the one row of a class whose function name is a parameter (the mode of "ModeChange").
inline constexpr const char* kAnyName = nullptr;

template <typename Handler>
struct HandlerFunction {
    const char* name;
    std::size_t min_args;
    std::size_t max_args;  // kUnbounded for no upper bound
    // Called with a count already inside [min_args, max_args]; `label` is "<Handler>.<name>"
    // for the messages of the TypeErrors it throws on arguments of the wrong kind.
    void (*call)(Handler& handler, const ValueList& args, const std::string& label);
};

namespace handler_args {

// Argument `i` as a number; TypeError "<label>: argument <i+1> must be a number, got <kind>".
inline double number_at(const ValueList& args, std::size_t i, const std::string& label) {
    if (!args[i].is_number()) {
        throw TypeError(std::vector<std::string>{label, ": argument ", std::to_string(i + 1),
                                                 " must be a number, got ", args[i].kind_name()});
    }
    return args[i].as_number();
}

// Argument `i` as a camera point: a list of two numbers.
inline std::pair<double, double> point_at(const ValueList& args, std::size_t i,
                                          const std::string& label) {
    const auto& v = args[i];
    if (v.is_list() && v.as_list().size() == 2 && v.as_list()[0].is_number() &&
        v.as_list()[1].is_number()) {
        return {v.as_list()[0].as_number(), v.as_list()[1].as_number()};
    }
    throw TypeError(std::vector<std::string>{label, ": argument ", std::to_string(i + 1),
                                             " must be a pair of numbers, got ", v.kind_name()});
}

// An optional point as the only argument: left out or none gives no value.
inline std::optional<std::pair<double, double>> optional_point(const ValueList& args,
                                                               const std::string& label) {
    if (args.empty() || args[0].is_none()) return std::nullopt;
    return point_at(args, 0, label);
}

// Adapters for the common shapes: `op` is a member function of Handler or of a base of it.
template <typename Handler, auto op>
void none(Handler& handler, const ValueList&, const std::string&) {
    (handler.*op)();
}

template <typename Handler, auto op>
void one_number(Handler& handler, const ValueList& args, const std::string& label) {
    (handler.*op)(number_at(args, 0, label));
}

template <typename Handler, auto op>
void two_numbers(Handler& handler, const ValueList& args, const std::string& label) {
    (handler.*op)(number_at(args, 0, label), number_at(args, 1, label));
}

}  // namespace handler_args

}  // namespace vantor
