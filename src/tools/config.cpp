#include "tools/config.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace vantor {

Config& Config::instance() {
    // Readers call this every frame: once built, the instance is reached without the lock.
    static std::atomic<Config*> built{nullptr};
    if (Config* c = built.load(std::memory_order_acquire)) return *c;
    static std::mutex creation;
    static std::unique_ptr<Config> instance;
    std::lock_guard<std::mutex> g(creation);
    if (!instance) {
        instance.reset(new Config());
        built.store(instance.get(), std::memory_order_release);
    }
    return *instance;
}

nlohmann::ordered_json Config::get_data(std::string_view path) const {
    return editor_.get_data(path);
}

ConfigEditor& Config::get_editor() { return editor_; }

void Config::reload() { editor_.reload(); }

}  // namespace vantor
