/*
 * Places the 33 pose landmarks of a jointed figure in a body frame centred on the hip midpoint and
 * projects them through a pinhole camera, with a seeded generator for randomising figures. Head
 * and arm points are built upright and carried through the torso rotations, while hips and legs
 * stay unrotated. render then grounds the lower ankle, turns the body and projects x and y to
 * pixels and z to depth relative to the hips. add_jitter adds Gaussian noise drawn from Rng.
 */
#include "figure.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>

namespace vantor::pose_samples {

namespace {

using Vec = std::array<double, 3>;  // x right, y down, z away from the camera

double rad(double degrees) { return degrees * std::numbers::pi / 180.0; }

Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec scale(const Vec& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }

// Bending forward about the x axis: "up" (0, -1, 0) tips towards the camera.
Vec rotate_x(const Vec& p, double degrees) {
    const double c = std::cos(rad(degrees));
    const double s = std::sin(rad(degrees));
    return {p[0], p[1] * c - p[2] * s, p[1] * s + p[2] * c};
}
// Leaning towards +x about the z axis.
Vec rotate_z(const Vec& p, double degrees) {
    // Leaning 90 takes up, (0, -1, 0), to (1, 0, 0).
    const double c = std::cos(rad(degrees));
    const double s = std::sin(rad(degrees));
    return {p[0] * c - p[1] * s, p[0] * s + p[1] * c, p[2]};
}
// Turning about the vertical.
Vec rotate_y(const Vec& p, double degrees) {
    // Turning 90 takes (1, 0, 0) to (0, 0, -1), towards the camera.
    const double c = std::cos(rad(degrees));
    const double s = std::sin(rad(degrees));
    return {p[0] * c + p[2] * s, p[1], -p[0] * s + p[2] * c};
}

// Down at 0, outwards (towards `side`) at abduction 90, forward with flexion.
Vec limb_direction(double abduction, double flexion, double side) {
    // Abduction 0 gives (0, 1, 0), straight down, and abduction 90 with side 1 gives (1, 0, 0);
    // flexion 90 at abduction 0 gives (0, 0, -1). Flexion tilts only the vertical part, so x is
    // unchanged.
    const double a = rad(abduction);
    const double f = rad(flexion);
    const Vec d = {side * std::sin(a), std::cos(a), 0.0};
    return {d[0], d[1] * std::cos(f), -d[1] * std::sin(f)};
}

// Pose indices of the user's own sides: the user's left carries the right_* labels.
struct SideIndices {
    int shoulder, elbow, wrist, pinky, index, thumb, hip, knee, ankle, heel, foot;
    int eye_inner, eye, eye_outer, ear, mouth;
};
constexpr SideIndices kUserLeft = {12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 4, 5, 6, 8, 10};
constexpr SideIndices kUserRight = {11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 1, 2, 3, 7, 9};

}  // namespace

// The raw draw runs from 0 to 2^32 - 1. Adding 0.5 and dividing by 2^32 keeps the result strictly
// inside (0, 1), so log(u1) in normal stays finite.
double Rng::unit() { return (static_cast<double>(engine_()) + 0.5) / 4294967296.0; }

double Rng::uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }

// Box-Muller, cosine branch only. Each call uses exactly two draws, so a seed gives the same
// sequence on every library.
double Rng::normal(double mean, double sd) {
    const double u1 = unit();
    const double u2 = unit();
    return mean + sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

double Rng::either_sign(double lo, double hi) {
    const double v = uniform(lo, hi);
    return unit() < 0.5 ? -v : v;
}

Landmarks render(const Proportions& body, const Pose& pose, const Camera& camera) {
    const double h = body.height;
    const double thigh = 0.245 * h * body.leg;
    const double shank = 0.250 * h * body.leg;
    const double upper_arm = 0.170 * h * body.arm;
    const double forearm = 0.150 * h * body.arm;
    const double half_shoulders = 0.105 * h * body.width;
    const double half_hips = 0.065 * h * body.width;
    const double torso = 0.29 * h;

    // Each of the 33 indices is set exactly once below: the nose, plus five head points, six arm
    // points and five leg points per side.
    std::array<Vec, 33> p{};  // body frame, origin at the hip midpoint
    // Bend is applied first, then lean, then twist. Legs and hips skip this, so the pelvis stays
    // put when the torso moves.
    auto upper = [&](const Vec& v) {
        return rotate_y(rotate_z(rotate_x(v, pose.torso_bend), pose.torso_lean), pose.torso_twist);
    };

    // Head, fixed to the upper body.
    p[0] = upper({0.0, -0.39 * h, -0.06 * h});
    for (const auto& [ix, side] : {std::pair{kUserLeft, -1.0}, std::pair{kUserRight, 1.0}}) {
        p[ix.eye_inner] = upper({side * 0.012 * h, -0.405 * h, -0.05 * h});
        p[ix.eye] = upper({side * 0.022 * h, -0.406 * h, -0.048 * h});
        p[ix.eye_outer] = upper({side * 0.032 * h, -0.405 * h, -0.044 * h});
        p[ix.ear] = upper({side * 0.045 * h, -0.395 * h, 0.0});
        p[ix.mouth] = upper({side * 0.016 * h, -0.365 * h, -0.05 * h});
    }
    for (const auto& [ix, side, arm] : {std::tuple{kUserLeft, -1.0, pose.left_arm},
                                        std::tuple{kUserRight, 1.0, pose.right_arm}}) {
        const Vec shoulder = {side * half_shoulders, -torso, 0.0};
        const Vec up_dir = limb_direction(arm.abduction, arm.flexion, side);
        const Vec fore_dir = limb_direction(arm.fore_abduction, arm.fore_flexion, side);
        const Vec elbow = add(shoulder, scale(up_dir, upper_arm));
        const Vec wrist = add(elbow, scale(fore_dir, forearm));
        p[ix.shoulder] = upper(shoulder);
        p[ix.elbow] = upper(elbow);
        p[ix.wrist] = upper(wrist);
        p[ix.pinky] = upper(add(add(wrist, scale(fore_dir, 0.05 * h)), {side * 0.012 * h, 0, 0}));
        p[ix.index] = upper(add(add(wrist, scale(fore_dir, 0.055 * h)), {-side * 0.006 * h, 0, 0}));
        p[ix.thumb] = upper(add(add(wrist, scale(fore_dir, 0.03 * h)), {-side * 0.02 * h, 0, 0}));
    }
    for (const auto& [ix, side, leg] : {std::tuple{kUserLeft, -1.0, pose.left_leg},
                                        std::tuple{kUserRight, 1.0, pose.right_leg}}) {
        const Vec hip = {side * half_hips, 0.0, 0.0};
        const Vec knee =
            add(hip, scale(limb_direction(leg.abduction, leg.hip_flexion, side), thigh));
        // The shank's flexion is hip minus knee. Hip 90 with knee 90 hangs the shank straight
        // down, as when seated; knee 90 alone points it backwards, away from the camera.
        const Vec ankle = add(
            knee,
            scale(limb_direction(leg.abduction, leg.hip_flexion - leg.knee_flexion, side), shank));
        p[ix.hip] = hip;
        p[ix.knee] = knee;
        p[ix.ankle] = ankle;
        p[ix.heel] = add(ankle, {0.0, 0.025 * h, 0.03 * h});
        p[ix.foot] = add(ankle, {side * 0.01 * h, 0.04 * h, -0.09 * h});
    }

    // Stand on the ground: the lower ankle rests at ankle height.
    const double ankle_height = 0.04 * h;
    const double lowest = std::max(p[kUserLeft.ankle][1], p[kUserRight.ankle][1]);
    // hip_drop is added after grounding, so it lowers the whole figure, feet included.
    const double hip_y = camera.height - ankle_height - lowest + pose.hip_drop;
    const Vec origin = {camera.lateral, hip_y, 0.0};

    // This is the focal length in pixels: at 640 wide and 62 degrees, f = 320 / tan(31°) ≈ 532.6.
    const double f = (camera.width / 2.0) / std::tan(rad(camera.hfov) / 2.0);
    std::array<Vec, 33> cam{};
    for (std::size_t i = 0; i < p.size(); ++i) {
        Vec w = add(rotate_y(p[i], pose.turn), origin);
        w[2] += camera.distance;
        // Camera: yawed, then tilted down, then rolled.
        Vec c = rotate_y(w, -camera.yaw);
        const double cp = std::cos(rad(camera.pitch));
        const double sp = std::sin(rad(camera.pitch));
        c = {c[0], c[1] * cp - c[2] * sp, c[1] * sp + c[2] * cp};
        c = rotate_z(c, camera.roll);
        cam[i] = c;
    }
    // Indices 23 and 24 are the two hips, which set the depth reference.
    const double hip_depth = (cam[23][2] + cam[24][2]) / 2.0;
    Landmarks out{};
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& c = cam[i];
        // z is the depth offset from the hips, in pixels at hip depth, over the image width. A
        // point 0.3 m nearer at 3 m depth, with f ≈ 532.6 and width 640, gives -0.3 × 532.6 / (3 ×
        // 640) ≈ -0.083, times depth_gain.
        out[i] = {camera.width / 2.0 + f * c[0] / c[2], camera.height_px / 2.0 + f * c[1] / c[2],
                  camera.depth_gain * (c[2] - hip_depth) * f / (hip_depth * camera.width)};
    }
    return out;
}

// Each landmark uses six draws, for x, y and then z, so a given Rng state always yields the same
// noise.
void add_jitter(Landmarks& landmarks, Rng& rng, double px, double z) {
    for (auto& l : landmarks) {
        l[0] += rng.normal(0.0, px);
        l[1] += rng.normal(0.0, px);
        l[2] += rng.normal(0.0, z);
    }
}

}  // namespace vantor::pose_samples
