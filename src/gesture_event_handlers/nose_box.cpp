/*
 * Shows, hides and moves the nose box by sending a three-entry dictionary to the view's display
 * element and by writing the centre through the config editor. The half-size is read once in the
 * constructor. The centre is read back from the settings after each write, so the cached values
 * match what other readers get.
 */
#include "gesture_event_handlers/nose_box.hpp"

#include <cmath>
#include <string>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "tools/config.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {
constexpr const char* kElement = "nose_box_display_element";
constexpr const char* kSize = "events/nose_tracking/nose_box_percentage_size";
constexpr const char* kCentreX = "events/nose_tracking/nose_box_centre_X";
constexpr const char* kCentreY = "events/nose_tracking/nose_box_centre_Y";

// A point travels to the view as the two-element list [x, y].
Value pair_value(double x, double y) { return ValueList{x, y}; }
}  // namespace

NoseBox::NoseBox(std::shared_ptr<HandlerView> view, std::shared_ptr<MonitorTracker> monitor_tracker)
    : view_(std::move(view)), monitor_tracker_(std::move(monitor_tracker)) {
    // This is checked before any setting is read, so the view is never used while null.
    if (!view_) throw ValueError("The nose box needs the preview window to draw on");
    nose_box_size_ = settings::number(kSize);
    read_centre();
    update_nose_box();
}

void NoseBox::read_centre() {
    nose_box_centre_X_ = settings::number(kCentreX);
    nose_box_centre_Y_ = settings::number(kCentreY);
}

void NoseBox::update_nose_box(std::optional<Point> nose_point) {
    view_->update_display_element(
        kElement,
        ValueDict{{"nose_box_size", nose_box_size_},
                  {"nose_point",
                   nose_point ? pair_value(nose_point->first, nose_point->second) : Value()},
                  {"nose_box_centre", pair_value(nose_box_centre_X_, nose_box_centre_Y_)}});
}

void NoseBox::remove_nose_box() {
    // Emptying all three entries hides the element entirely.
    view_->update_display_element(kElement, ValueDict{{"nose_box_size", Value()},
                                                      {"nose_point", Value()},
                                                      {"nose_box_centre", Value()}});
}

void NoseBox::update_nose_box_centre(Point nose_box_centre) {
    const auto [x, y] = nose_box_centre;
    // The check comes before both writes, so a bad coordinate leaves neither setting changed.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        throw ValueError("The nose box centre must be two finite numbers, got " + format_real(x) +
                         ", " + format_real(y));
    }
    // The editor reads the text back as a number; the shortest round-trip text keeps it exact.
    auto& editor = Config::instance().get_editor();
    editor.update(kCentreX, format_real(x));
    editor.update(kCentreY, format_real(y));
    // The centre is read back rather than stored from x and y, so the cached centre is exactly
    // what the settings now return.
    read_centre();
}

}  // namespace vantor
