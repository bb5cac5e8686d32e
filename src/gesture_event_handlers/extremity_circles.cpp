/*
 * Builds and redraws the hit-target overlay. set_extremity_circles_dict reads each named target's
 * centre from the settings into extremity_coordinates_ and resets circles_ to inactive circles,
 * and update_extremity_circle changes one circle. Every change sends the whole list through send
 * to the view. clear_extremity_circles sends an empty list and keeps both members, so the next
 * update draws every circle again. circle_centre_of checks each centre before anything is stored.
 */
#include "gesture_event_handlers/extremity_circles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "tools/config.hpp"

namespace vantor {

namespace {

constexpr const char* kTriggersPath = "body_gestures/extremity_triggers";

// The centre of one target's entry as [x, y], checked.
Value circle_centre_of(const nlohmann::ordered_json& triggers, const std::string& name) {
    const auto entry = triggers.find(name);
    if (entry == triggers.end()) {
        throw KeyError(std::vector<std::string>{"Missing key ", name, " in ", kTriggersPath});
    }
    if (!entry->is_object()) {
        throw TypeError(
            std::vector<std::string>{kTriggersPath, "/", name, " must be a JSON object"});
    }
    const auto coordinates = entry->find("coordinates");
    if (coordinates == entry->end()) {
        throw KeyError(std::vector<std::string>{"Missing key ", "coordinates", " in ",
                                                kTriggersPath, "/", name});
    }
    // Integers of any size pass; a float must also be finite, so NaN or infinity in the settings
    // is refused.
    const auto finite_number = [](const nlohmann::ordered_json& v) {
        return v.is_number() && (!v.is_number_float() || std::isfinite(v.get<double>()));
    };
    if (!coordinates->is_array() || coordinates->size() != 2 || !finite_number((*coordinates)[0]) ||
        !finite_number((*coordinates)[1])) {
        throw ValueError(std::vector<std::string>{kTriggersPath, "/", name,
                                                  "/coordinates must be two finite numbers"});
    }
    ValueList xy;
    for (const auto& v : *coordinates) {
        // Floats stay doubles. An unsigned value above the int64 range, for example 2^63, becomes
        // a double because get<std::int64_t> could not hold it. Every other integer is stored as
        // int64.
        if (v.is_number_float()) {
            xy.emplace_back(v.get<double>());
        } else if (v.is_number_unsigned() &&
                   v.get<std::uint64_t>() >
                       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            xy.emplace_back(static_cast<double>(v.get<std::uint64_t>()));
        } else {
            xy.emplace_back(v.get<std::int64_t>());
        }
    }
    return Value(std::move(xy));
}

}  // namespace

ExtremityCircles::ExtremityCircles(std::shared_ptr<HandlerView> view) : view_(std::move(view)) {}

void ExtremityCircles::set_extremity_circles_dict(
    std::optional<std::vector<std::string>> activated_extremities) {
    if (activated_extremities) {
        // Read and check every centre first, so a bad entry leaves the overlay as it was.
        const nlohmann::ordered_json triggers = Config::instance().get_data(kTriggersPath);
        if (!triggers.is_object()) {
            throw TypeError(std::vector<std::string>{kTriggersPath, " must be a JSON object"});
        }
        std::vector<std::pair<std::string, Value>> coordinates;
        for (const std::string& name : *activated_extremities) {
            // A linear search keeps only the first occurrence of a repeated name. For [a, b, a]
            // only a and b get entries, in that order, and b's centre is read only once.
            const bool listed =
                std::any_of(coordinates.begin(), coordinates.end(),
                            [&name](const auto& entry) { return entry.first == name; });
            if (!listed) coordinates.emplace_back(name, circle_centre_of(triggers, name));
        }
        extremity_coordinates_ = std::move(coordinates);
    } else if (!extremity_coordinates_) {
        throw RuntimeError(
            "set_extremity_circles_dict: no targets to show; the first call must name them");
    }
    std::vector<Circle> circles;
    circles.reserve(extremity_coordinates_->size());
    for (const auto& [name, centre] : *extremity_coordinates_) {
        // Every circle restarts inactive with count 0, also on a call that reuses the stored
        // centres. This drops any states set earlier by update_extremity_circle.
        circles.push_back({name, centre, false, 0});
    }
    circles_ = std::move(circles);
    send(circles_);
}

void ExtremityCircles::update_extremity_circle(const std::string& extremity, std::int64_t repeats,
                                               bool activated) {
    const auto it = std::find_if(circles_.begin(), circles_.end(),
                                 [&extremity](const Circle& c) { return c.name == extremity; });
    // Names not in circles_ are ignored. At most one entry can match, since
    // set_extremity_circles_dict never stores a name twice.
    if (it == circles_.end()) return;
    it->activated = activated;
    it->repeats = repeats;
    send(circles_);
}

void ExtremityCircles::clear_extremity_circles() { send({}); }

void ExtremityCircles::send(const std::vector<Circle>& circles) {
    // Without a view, circles_ is still kept up to date; only the drawing is skipped.
    if (!view_) return;
    ValueDict dict;
    dict.reserve(circles.size());
    for (const Circle& c : circles) {
        // Each entry is [centre, activated, repeats], keyed by the target name in circles_ order.
        // The centre is the [x, y] list that circle_centre_of built.
        dict.emplace_back(c.name, Value(ValueList{c.centre, Value(c.activated), Value(c.repeats)}));
    }
    view_->update_display_element("extremity_circles_element",
                                  ValueDict{{"extremity_circles_dict", Value(std::move(dict))}});
}

}  // namespace vantor
