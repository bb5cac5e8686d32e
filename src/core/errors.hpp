#pragma once
// The error kinds the system reports. what() is always the exact message text; a message
// built from several pieces keeps them in parts() (e.g. a fixed text and the offending name).

#include <exception>
#include <string>
#include <vector>

namespace vantor {

class Error : public std::exception {
  public:
    explicit Error(std::string message);
    // The message is the pieces joined with nothing between them.
    explicit Error(std::vector<std::string> parts);

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    const std::vector<std::string>& parts() const noexcept { return parts_; }

  private:
    std::vector<std::string> parts_;
    std::string message_;
};

#define VANTOR_ERROR_KIND(Name, Base) \
    class Name : public Base {        \
      public:                         \
        using Base::Base;             \
    }

VANTOR_ERROR_KIND(RuntimeError, Error);
VANTOR_ERROR_KIND(KeyError, Error);
VANTOR_ERROR_KIND(TypeError, Error);
VANTOR_ERROR_KIND(ValueError, Error);
VANTOR_ERROR_KIND(FileNotFoundError, Error);
VANTOR_ERROR_KIND(IndexError, Error);
VANTOR_ERROR_KIND(AssertionError, Error);
// Automated input refused because the pointer rests on a fail-safe corner of the screen.
VANTOR_ERROR_KIND(FailSafeError, Error);
// A refused change that leaves everything as it was (an editor's illegal update, say).
VANTOR_ERROR_KIND(Warning, Error);

#undef VANTOR_ERROR_KIND

// An abstract operation that was reached: a runtime error with an empty message.
class NotImplementedError : public RuntimeError {
  public:
    NotImplementedError() : RuntimeError(std::string()) {}
};

// The message of an exception and of every nested cause, outermost first, one per line.
std::string describe_exception(const std::exception& e);

}  // namespace vantor
