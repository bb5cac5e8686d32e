#pragma once
// Reads the named arguments of an element's update or constructor the way keyword arguments
// behave: a name that is not a parameter, a name given twice or a required parameter left out
// is a TypeError, raised before the element changes anything.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class ElementArgs {
  public:
    struct Param {
        std::string_view name;
        bool required;
    };

    // `function` names the call in error messages ("update", "AreaOfInterestElement").
    ElementArgs(const DisplayArgs& args, std::string_view function,
                std::initializer_list<Param> params);

    // The argument of that name, or null when it was left out.
    const DisplayArg* find(std::string_view name) const;

    // The argument as a plain value; a left-out parameter is none (no value).
    const Value& value(std::string_view name) const;
    const ButtonList& buttons(std::string_view name) const;
    const ButtonSet& button_set(std::string_view name) const;

    // Conversions with a TypeError naming the parameter on a value of the wrong kind.
    std::optional<double> optional_number(std::string_view name) const;
    double number(std::string_view name) const;
    std::int64_t integer(std::string_view name) const;
    bool boolean(std::string_view name) const;
    std::optional<std::string> optional_text(std::string_view name) const;
    // A list of numbers, or no value; its length is not checked here.
    std::optional<std::vector<double>> optional_numbers(std::string_view name) const;
    // A list of lists of numbers (a left-out parameter is an empty list).
    std::vector<std::vector<double>> number_lists(std::string_view name) const;

    [[noreturn]] void wrong(std::string_view name, std::string_view expected) const;

  private:
    const DisplayArgs& args_;
    std::string function_;
};

// A list of numbers from a value; TypeError `what` when it is not one.
std::vector<double> numbers_of(const Value& value, std::string_view what);

}  // namespace vantor
