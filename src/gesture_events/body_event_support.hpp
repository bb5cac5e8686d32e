#pragma once
// What the body events share: checked reads of their settings (each fault names its key path),
// the warning for a key the scan-code key output does not know, the exercise-mode write of their
// set-up, the info record they keep per gesture, and a guard that lets a removal finish its
// releases when one trigger raises.

#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/value.hpp"

namespace vantor::body_events {

// An event's progress with one of its gestures. Times are monotonic seconds.
struct GestureRecord {
    bool state = false;      // latched: seen since its last release
    bool activated = false;  // its trigger has fired and its release is still due
    std::int64_t repeats = 0;
    double released_time = 0.0;      // last trigger, hold or release
    std::optional<std::string> key;  // the gamepad's key for an extremity
};

// Runs steps that must all be tried; keeps the first error for `rethrow`.
class FirstFailure {
  public:
    template <class Step>
    void run(Step&& step) {
        try {
            std::forward<Step>(step)();
        } catch (...) {
            if (!first_) first_ = std::current_exception();
        }
    }
    void rethrow() const {
        if (first_) std::rethrow_exception(first_);
    }

  private:
    std::exception_ptr first_;
};

// A constructor argument that becomes one element of a settings path: ValueError unless it is
// non-empty and holds no '/', so it cannot reach a different entry.
std::string path_element(std::string_view event, std::string_view argument, std::string value);

// The object at `path`: the store's KeyError when missing, TypeError when not an object.
nlohmann::ordered_json object_setting(const std::string& path);

// The member `name` of `object` (read from `path`): KeyError naming "<path>/<name>" when absent.
const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const std::string& path,
                                     const std::string& name);
// The same, as text: TypeError naming the path otherwise.
std::string text_member(const nlohmann::ordered_json& object, const std::string& path,
                        const std::string& name);
// A key member: a key name, or null for an action that uses no key.
std::optional<std::string> key_member(const nlohmann::ordered_json& object, const std::string& path,
                                      const std::string& name);

// Prints a warning when `key` is a name that the scan-code key output sends nothing for.
void warn_if_unknown_key(const std::string& path, const std::optional<std::string>& key);

// A key as a trigger argument: its name, or none.
Value key_value(const std::optional<std::string>& key);

// The gesture name without its "_extremity" ending (the circle and trigger name).
std::string extremity_name(const std::string& gesture);

// Selects the pose samples that the body module's classifier compares against (in memory only).
void select_exercise_mode(const std::string& mode);

}  // namespace vantor::body_events
