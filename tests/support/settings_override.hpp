#pragma once
// Changes settings in the temporary data folder's config.json and reloads the store.

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/temp_data.hpp"
#include "tools/config.hpp"

namespace vantor::testing {

// Sets the value at a '/'-separated key path (creating objects on the way); a null value
// removes the key.
inline void override_setting(const TempDataDir& data, const std::string& path,
                             const nlohmann::ordered_json& value) {
    const auto file = data.path() / "config.json";
    nlohmann::ordered_json doc;
    {
        std::ifstream in(file);
        doc = nlohmann::ordered_json::parse(in);
    }
    nlohmann::ordered_json* node = &doc;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const std::string key = path.substr(start, slash - start);
        if (slash == std::string::npos) {
            if (value.is_null()) {
                node->erase(key);
            } else {
                (*node)[key] = value;
            }
            break;
        }
        node = &(*node)[key];
        start = slash + 1;
    }
    std::ofstream(file) << doc.dump(4);
    Config::instance().reload();
}

}  // namespace vantor::testing
