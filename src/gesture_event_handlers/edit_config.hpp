#pragma once
// Flips a boolean setting in the in-memory settings (never saved here), e.g. the eye mode's
// gaze control. Frame thread only.

#include <string_view>

namespace vantor {

class EditConfigFile {
  public:
    EditConfigFile() = default;

    // Stores false when the value at `path` counts as true (anything but false, no value, zero,
    // or an empty text, list or object), otherwise true. KeyError "JSON path does not exist",
    // with nothing changed, when the path is missing.
    void switch_boolean(std::string_view path);
};

}  // namespace vantor
