#include "tools/config.hpp"

#include <fstream>
#include <memory>
#include <mutex>

#include "core/errors.hpp"
#include "data_path.hpp"

namespace vantor {

namespace {
nlohmann::ordered_json load_config() {
    const auto file = data_path() / "config.json";
    std::ifstream in(file);
    if (!in) throw FileNotFoundError(std::vector<std::string>{"Missing data file: ", file.string()});
    try {
        return nlohmann::ordered_json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw ValueError(std::vector<std::string>{"Malformed JSON in ", file.string(), ": ", e.what()});
    }
}
}  // namespace

Config::Config() : data_(load_config()) {}

Config& Config::instance() {
    static std::mutex creation;
    static std::unique_ptr<Config> instance;
    std::lock_guard<std::mutex> g(creation);
    if (!instance) instance.reset(new Config());
    return *instance;
}

nlohmann::ordered_json Config::get_data(std::string_view path) const {
    std::shared_lock lock(mutex_);
    const nlohmann::ordered_json* node = &data_;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const auto key = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (!node->is_object()) throw KeyError("JSON path does not exist");
        const auto it = node->find(std::string(key));
        if (it == node->end()) throw KeyError("JSON path does not exist");
        node = &*it;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return *node;
}

void Config::reload() {
    auto fresh = load_config();
    std::unique_lock lock(mutex_);
    data_ = std::move(fresh);
}

}  // namespace vantor
