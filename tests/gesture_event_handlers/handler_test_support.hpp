#pragma once
// Fakes and settings helpers shared by the handler tests.

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/numeric.hpp"
#include "gesture_event_handlers/handler_view.hpp"
#include "support/temp_data.hpp"
#include "tools/config.hpp"

namespace vantor::testing {

// Records every display-element update as text: "area_of_interest_element width_spacing=0.5
// height_spacing=0.25" (the arguments in order; a list is "[0.1,0.2]", no value "none") or
// "area_of_interest_element" for an empty map. Updates with keys are kept whole in
// `display_updates` and as text too, a key list as "<n keys>".
class FakeView final : public HandlerView {
  public:
    explicit FakeView(int height = 480, int width = 640) : height_(height), width_(width) {}
    std::pair<int, int> get_frame_size() const override { return {height_, width_}; }
    void update_display_element(const std::string& name, const ValueDict& args) override {
        std::string text = name;
        for (const auto& [key, value] : args) text += " " + key + "=" + render(value);
        updates.push_back(text);
    }
    void update_display_element(const std::string& name, const DisplayArgs& args) override {
        std::string text = name;
        for (const auto& [key, arg] : args) {
            text += " " + key + "=";
            if (const auto* value = std::get_if<Value>(&arg)) {
                text += render(*value);
            } else if (const auto* list = std::get_if<ButtonList>(&arg)) {
                text += "<" + std::to_string(list->size()) + " keys>";
            } else {
                text += "<" + std::to_string(std::get<ButtonSet>(arg).size()) + " keys>";
            }
        }
        updates.push_back(text);
        display_updates.emplace_back(name, args);
    }
    static std::string render(const Value& value) {
        if (value.is_number()) return format_real(value.as_number());
        if (value.is_none()) return "none";
        if (!value.is_list()) return "?";
        std::string text = "[";
        for (const auto& item : value.as_list())
            text += (text.size() > 1 ? "," : "") + render(item);
        return text + "]";
    }
    std::vector<std::string> updates;
    std::vector<std::pair<std::string, DisplayArgs>> display_updates;

  private:
    int height_;
    int width_;
};

// A temporary data folder whose settings and mode file a test may change.
class HandlerData {
  public:
    // Writes `value` at the '/'-separated `path` of config.json and reloads the settings.
    void set(const std::string& path, const nlohmann::ordered_json& value) {
        const auto file = data_.path() / "config.json";
        nlohmann::ordered_json doc;
        std::ifstream(file) >> doc;
        doc[nlohmann::ordered_json::json_pointer("/" + path)] = value;
        std::ofstream(file) << doc.dump(4);
        Config::instance().reload();
    }
    void write_modes(const nlohmann::ordered_json& doc) {
        std::ofstream(data_.path() / "mode_controller.json") << doc.dump(4);
    }
    const std::filesystem::path& path() const { return data_.path(); }

  private:
    TempDataDir data_;
};

}  // namespace vantor::testing
