/*
 * Finds the data folder by walking up from the executable's folder, and lets a host override it.
 * The override and the first lookup both run under one mutex, and the located folder is computed
 * once per process.
 */
#include "data_path.hpp"

#include <mutex>
#include <system_error>
#include <vector>

namespace vantor {

namespace {
std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::filesystem::path& override_path() {
    static std::filesystem::path p;
    return p;
}

// The executable's folder and every folder above it, nearest first; empty when the executable
// cannot be found.
std::vector<std::filesystem::path> executable_folders() {
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    // /proc/self/exe is a Linux link; when reading it fails, the list is empty and the callers
    // fall back.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return folders;
    for (auto dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        folders.push_back(dir);
        // The parent_path of a root is the root itself, so without this check the loop would not
        // end.
        if (dir == dir.root_path()) break;
    }
    return folders;
}

std::filesystem::path locate() {
    std::error_code ec;
    for (const auto& dir : executable_folders()) {
        for (const auto& candidate : {dir / "data", dir / "share" / "vantor" / "data"}) {
            // ec is reused, and a failing check counts as no file, so the search goes on.
            if (std::filesystem::is_regular_file(candidate / "config.json", ec)) return candidate;
        }
    }
    // Neither beside nor above the program: the data folder of the working directory.
    return std::filesystem::current_path(ec) / "data";
}
}  // namespace

std::optional<std::filesystem::path> find_beside_executable(const std::filesystem::path& relative) {
    std::error_code ec;
    for (const auto& dir : executable_folders()) {
        if (std::filesystem::is_regular_file(dir / relative, ec)) return dir / relative;
    }
    return std::nullopt;
}

std::filesystem::path data_path() {
    std::lock_guard<std::mutex> g(lock());
    if (!override_path().empty()) return override_path();
    // Located on the first call made without an override and then kept, so a later change of
    // working directory does not move it.
    static const std::filesystem::path located = locate();
    return located;
}

void set_data_path(const std::filesystem::path& folder) {
    std::lock_guard<std::mutex> g(lock());
    override_path() = folder;
}

}  // namespace vantor
