#pragma once
// Where the person looks on the primary screen: the line of sight from the 3-D nose point along
// the gaze vector meets the screen plane (the camera's plane), an empirical correction adjusts
// the point, and it is turned into fractions of the primary screen's width and height.
//
// Lengths are centimetres in camera coordinates; everything is computed in double precision.
// An object holds the settings and the screen size read when it was built; the eye events build
// one for every conversion, so a changed setting applies to the next frame.

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace vantor {

namespace platform {
class SystemInput;
}

class Gaze2Screen {
  public:
    using Vec3 = std::array<double, 3>;
    using Point = std::pair<double, double>;

    // Reads, in this order, "modules/eye/screen_h", "screen_w", "camera_h", then asks `system`
    // for the primary screen's size in pixels, then "distance_bias", "ys_calibrate",
    // "y_coefficient", "y_x_coefficient", "x_l_coefficient", "x_r_coefficient", "x_bias" and
    // "x_r_y_coefficient" (all under "modules/eye"), each a number: the store's KeyError for a
    // missing key, a TypeError naming it for anything else. A null `system`, or one that knows
    // no primary screen, leaves the screen size 0 x 0: get_coor then answers no point.
    explicit Gaze2Screen(platform::SystemInput* system);

    // The gazed point as fractions of the primary screen (not clamped) for a gaze vector
    // (a, b, c) and a nose point (distance, horizontal, vertical). No point when either vector
    // has fewer than three values, a value is not finite, the line of sight runs parallel to the
    // screen (c = 0), the screen size is unknown or zero, or the result is not finite.
    std::optional<Point> get_coor(const std::vector<double>& gaze_vector,
                                  const std::vector<double>& nose_3d) const;

    // (horizontal, vertical, distance - distance_bias).
    Vec3 nose_process(const Vec3& nose_3d) const;
    // (a, b, -c): the gaze in the orientation of the nose point's coordinates.
    static Vec3 gaze_process(const Vec3& gaze_vector);
    // The corrected point where the line of sight meets the screen plane, in camera-plane
    // centimetres; not finite when the line runs parallel to the plane.
    Point point2screen(const Vec3& nose_3d, const Vec3& gaze_vector) const;
    // Camera-plane centimetres to screen centimetres from the screen's top-left corner.
    Point convert2screen(double x, double y) const;
    // Screen centimetres to pixels: x by the height's pixel density, y by the width's.
    Point convert2pixel(double xs, double ys) const;
    // Pixels to fractions of the primary screen.
    Point xy2screen_percent(double x, double y) const;

    double screen_h;
    double screen_w;
    double camera_h;
    int monitor_width = 0;
    int monitor_height = 0;
    double distance_bias;
    double ys_calibrate;
    double y_coefficient;
    double y_x_coefficient;
    double x_l_coefficient;
    double x_r_coefficient;
    double x_bias;
    double x_r_y_coefficient;
};

}  // namespace vantor
