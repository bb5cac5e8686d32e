#pragma once
// The process-wide settings store: config.json of the data folder, held by one shared
// ConfigEditor and read by '/'-separated key paths ("general/camera/camera_w"). Safe to use
// from any thread.

#include <nlohmann/json.hpp>
#include <string_view>

#include "tools/json_editors/config_editor.hpp"

namespace vantor {

class Config {
  public:
    // The single instance, constructed on first use; a failed construction (say, a missing
    // config.json) throws to the caller and is tried again on the next call.
    static Config& instance();

    // A copy of the value at `path`; KeyError "JSON path does not exist" when it is missing.
    nlohmann::ordered_json get_data(std::string_view path) const;

    // The shared editor: its in-memory changes are what every later get_data sees.
    ConfigEditor& get_editor();

    // Re-reads config.json from the data folder (after set_data_path, in tests), dropping
    // unsaved changes. On failure the store keeps what it had.
    void reload();

    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

  private:
    Config() = default;
    ConfigEditor editor_;
};

}  // namespace vantor
