#include "data_path.hpp"

#include <mutex>
#include <system_error>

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

std::filesystem::path locate() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (auto dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            for (const auto& candidate : {dir / "data", dir / "share" / "vantor" / "data"}) {
                if (std::filesystem::is_regular_file(candidate / "config.json", ec))
                    return candidate;
            }
            if (dir == dir.root_path()) break;
        }
    }
    return std::filesystem::path(VANTOR_SOURCE_DIR) / "data";
}
}  // namespace

std::filesystem::path data_path() {
    std::lock_guard<std::mutex> g(lock());
    if (!override_path().empty()) return override_path();
    static const std::filesystem::path located = locate();
    return located;
}

void set_data_path(const std::filesystem::path& folder) {
    std::lock_guard<std::mutex> g(lock());
    override_path() = folder;
}

}  // namespace vantor
