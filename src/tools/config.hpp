#pragma once
// The process-wide settings store: config.json of the data folder, read by '/'-separated key
// paths ("general/camera/camera_w"). Safe to read from any thread.
//
// Provisional: the full editor family (ConfigEditor and its siblings) replaces the document
// handling here; the interface below is what the rest of the system calls.

#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <string_view>

namespace vantor {

class Config {
public:
    // The single instance, constructed on first use; a failed construction (say, a missing
    // config.json) throws to the caller and is tried again on the next call.
    static Config& instance();

    // A copy of the value at `path`; KeyError "JSON path does not exist" when it is missing.
    nlohmann::ordered_json get_data(std::string_view path) const;

    // Re-reads config.json from the data folder (after set_data_path, in tests).
    void reload();

    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

private:
    Config();
    mutable std::shared_mutex mutex_;
    nlohmann::ordered_json data_;
};

}  // namespace vantor
