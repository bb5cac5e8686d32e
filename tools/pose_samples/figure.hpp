#pragma once
// A parametric 3-D figure for making pose samples: 33 landmarks placed from anthropometric
// ratios and joint angles, seen through a pinhole camera. The result is what the live pose
// detector delivers for a mirrored frame: x and y in pixels, z as depth from the hip midpoint
// over the image width, and MediaPipe's labels for the mirrored person (the user's own left
// side carries the right_* indices and appears on the left of the image).

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace vantor::pose_samples {

// Deterministic draws from the raw output of std::mt19937 (the standard distributions differ
// between libraries).
class Rng {
  public:
    explicit Rng(std::uint32_t seed) : engine_(seed) {}
    double uniform(double lo, double hi);
    double normal(double mean, double sd);
    // Either lo..hi or -hi..-lo, each half the time.
    double either_sign(double lo, double hi);
    // A raw draw, to seed another generator.
    std::uint32_t next() { return engine_(); }

  private:
    double unit();  // in (0, 1)
    std::mt19937 engine_;
};

struct Proportions {
    double height = 1.75;  // metres
    double width = 1.0;    // shoulder and hip width factor
    double leg = 1.0;      // leg length factor
    double arm = 1.0;      // arm length factor
};

// Angles in degrees. Arms: the upper arm and the forearm each point down at 0, sideways out
// at abduction 90, straight up at 180; flexion swings them forward (towards the camera).
struct Arm {
    double abduction = 8.0;
    double flexion = 0.0;
    double fore_abduction = 8.0;
    double fore_flexion = 10.0;
};

// Hip flexion lifts the thigh forward, knee flexion folds the shank back under it.
struct Leg {
    double hip_flexion = 0.0;
    double abduction = 3.0;
    double knee_flexion = 0.0;
};

// Sides are the user's own.
struct Pose {
    Arm left_arm, right_arm;
    Leg left_leg, right_leg;
    double torso_bend = 0.0;   // forward
    double torso_lean = 0.0;   // sideways, towards the user's right
    double torso_twist = 0.0;  // upper body about the vertical
    double turn = 0.0;         // whole body about the vertical
    double hip_drop = 0.0;     // metres the hips sink below the grounded height (lunges)
};

struct Camera {
    double distance = 3.0;  // metres from the camera to the hip midpoint, along the view
    double lateral = 0.0;   // metres the person stands right of the optical axis
    double height = 1.1;    // metres above the ground
    double pitch = 3.0;     // degrees tilted down
    double roll = 0.0;
    double yaw = 0.0;
    double hfov = 62.0;  // horizontal field of view, degrees
    // The pose solution reports depth larger than the geometry gives (a leaning or running
    // person's nose sits far in front of the hips); z is multiplied by this.
    double depth_gain = 1.0;
    int width = 640;
    int height_px = 480;
};

using Landmark = std::array<double, 3>;
using Landmarks = std::array<Landmark, 33>;

// The 33 landmarks in pose index order.
Landmarks render(const Proportions& body, const Pose& pose, const Camera& camera);

// Gaussian noise on every landmark: `px` pixels in x and y, `z` in z.
void add_jitter(Landmarks& landmarks, Rng& rng, double px, double z);

}  // namespace vantor::pose_samples
