#include "eye_module/eye_calculation.hpp"

#include <cmath>

#include "platform/system_input.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

// The first three values, or no value when there are fewer or one is not finite.
std::optional<Gaze2Screen::Vec3> finite_triple(const std::vector<double>& v) {
    if (v.size() < 3) return std::nullopt;
    const Gaze2Screen::Vec3 out{v[0], v[1], v[2]};
    for (const double x : out) {
        if (!std::isfinite(x)) return std::nullopt;
    }
    return out;
}

}  // namespace

Gaze2Screen::Gaze2Screen(platform::SystemInput* system)
    : screen_h(settings::number("modules/eye/screen_h")),
      screen_w(settings::number("modules/eye/screen_w")),
      camera_h(settings::number("modules/eye/camera_h")) {
    if (system != nullptr) {
        if (const auto size = system->primary_screen_size();
            size && size->width > 0 && size->height > 0) {
            monitor_width = size->width;
            monitor_height = size->height;
        }
    }
    distance_bias = settings::number("modules/eye/distance_bias");
    ys_calibrate = settings::number("modules/eye/ys_calibrate");
    y_coefficient = settings::number("modules/eye/y_coefficient");
    y_x_coefficient = settings::number("modules/eye/y_x_coefficient");
    x_l_coefficient = settings::number("modules/eye/x_l_coefficient");
    x_r_coefficient = settings::number("modules/eye/x_r_coefficient");
    x_bias = settings::number("modules/eye/x_bias");
    x_r_y_coefficient = settings::number("modules/eye/x_r_y_coefficient");
}

std::optional<Gaze2Screen::Point> Gaze2Screen::get_coor(const std::vector<double>& gaze_vector,
                                                        const std::vector<double>& nose_3d) const {
    if (monitor_width <= 0 || monitor_height <= 0) return std::nullopt;
    const auto gaze = finite_triple(gaze_vector);
    const auto nose = finite_triple(nose_3d);
    if (!gaze || !nose) return std::nullopt;
    const Vec3 nose_pro = nose_process(*nose);
    const Vec3 gaze_pro = gaze_process(*gaze);
    // A line of sight parallel to the screen never meets it.
    if (!std::isfinite((0.0 - nose_pro[2]) / gaze_pro[2])) return std::nullopt;
    const auto [x1, y1] = point2screen(nose_pro, gaze_pro);
    const auto [xs, ys] = convert2screen(x1, y1);
    const auto [xp, yp] = convert2pixel(xs, ys);
    const Point result = xy2screen_percent(xp, yp);
    // A zero screen size in centimetres or an overflow ends here.
    if (!std::isfinite(result.first) || !std::isfinite(result.second)) return std::nullopt;
    return result;
}

Gaze2Screen::Vec3 Gaze2Screen::nose_process(const Vec3& nose_3d) const {
    return {nose_3d[1], nose_3d[2], nose_3d[0] - distance_bias};
}

Gaze2Screen::Vec3 Gaze2Screen::gaze_process(const Vec3& gaze_vector) {
    return {gaze_vector[0], gaze_vector[1], -gaze_vector[2]};
}

Gaze2Screen::Point Gaze2Screen::point2screen(const Vec3& nose_3d, const Vec3& gaze_vector) const {
    const auto [x0, y0, z0] = nose_3d;
    const auto [a, b, c] = gaze_vector;
    // No test of the sign: a negative t follows the line backwards. c = 0 gives a non-finite t,
    // which get_coor turns into no point.
    const double t = (0.0 - z0) / c;
    const double x = x0 + t * a;
    const double y = y0 + t * b;
    // The branch goes by the uncorrected x; both cross terms use the uncorrected y.
    const double xc = x >= 0.0 ? x * x_l_coefficient + x_bias
                               : x * x_r_coefficient + x_bias + x_r_y_coefficient * x * y;
    const double yc = y * y_coefficient + y_x_coefficient * std::abs(xc) * y;
    return {xc, yc};
}

Gaze2Screen::Point Gaze2Screen::convert2screen(double x, double y) const {
    const double ys = -y - camera_h + ys_calibrate;
    const double xs = -x + screen_w / 2.0;
    return {xs, ys};
}

Gaze2Screen::Point Gaze2Screen::convert2pixel(double xs, double ys) const {
    return {xs / screen_h * monitor_height, ys / screen_w * monitor_width};
}

Gaze2Screen::Point Gaze2Screen::xy2screen_percent(double x, double y) const {
    return {x / monitor_width, y / monitor_height};
}

}  // namespace vantor
