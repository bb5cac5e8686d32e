#pragma once
// The default pose samples: the exercise states and idle poses of both exercise modes, drawn
// over each state's range on figures of varied proportions seen from varied cameras, and the
// motions (with a phase) that the held-out checks replay as frame sequences.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "figure.hpp"

namespace vantor::pose_samples {

// A parameter range; held-out draws come from the bands of width `margin` just outside it.
struct Range {
    double lo = 0.0;
    double hi = 0.0;
    double margin = 0.0;
};

struct Variation {
    Range height, width, leg, arm;                                            // proportions
    Range distance, lateral, cam_height, pitch, roll, yaw, hfov, depth_gain;  // camera
    Range turn;                                                               // facing, degrees
    double jitter_px = 0.0;
    double jitter_z = 0.0;
    bool outside = false;  // draw outside every range (held-out subjects)
};

Variation training_variation();
// Proportions, camera angles and distances outside the training ranges, stronger jitter.
Variation held_out_variation();

struct Subject {
    Proportions body;
    Camera camera;
    double turn = 0.0;
};
Subject draw_subject(const Variation& variation, Rng& rng);

// The ten default hit targets (pixels of the 640 x 480 mirrored frame) and the hand that
// reaches each: true for the user's left hand.
struct Target {
    std::string name;
    double x = 0.0;
    double y = 0.0;
    std::string landmark;
};
const std::vector<Target>& default_targets();

// Poses by the amount of a state (0 = standing, 1 = the deepest form); `style` seeds the
// traits that stay fixed within one performance (arm carriage, stance width, tempo of
// secondary movements).
Pose standing_pose(std::uint32_t style);
Pose walking_pose(double left_lift, double right_lift, std::uint32_t style);
Pose squat_pose(double depth, std::uint32_t style);
Pose jumping_jack_pose(double openness, std::uint32_t style);
Pose shoulder_press_pose(double press, std::uint32_t style);
Pose front_raise_pose(double raise, std::uint32_t style);
// One arm pointing at a pixel of the subject's frame.
Pose reaching_pose(const Subject& subject, double x, double y, bool left_hand, std::uint32_t style);

// Motions never used for training, by phase t in [0, 1) of one cycle.
Pose waving_pose(double t, std::uint32_t style);
Pose pick_up_pose(double t, std::uint32_t style);
Pose reach_between_targets_pose(const Subject& subject, double t, std::uint32_t style);
Pose turned_pose(double t, std::uint32_t style);  // turned 60 degrees, arms drifting

// One pose sample file: its mode folder, class (file stem) and drawn rows. When `mirror_of`
// names a class of the same mode, that class's drawn rows, seen in a mirror, follow the drawn
// rows: the class itself for a state that has no side, the other side for a one-sided state
// (a mirrored left step is a right step), so the two sides of a movement are exact mirrors.
struct SampleClass {
    std::string mode;
    std::string name;
    int rows = 0;
    std::function<Pose(Rng&, const Subject&)> draw;
    std::string mirror_of;
};
const std::vector<SampleClass>& default_classes();

// 33 landmarks of one subject in one pose, jittered as the variation says.
Landmarks sample_landmarks(const Subject& subject, const Pose& pose, const Variation& variation,
                           Rng& rng);

// The same person seen in a mirror: x reflected about the centre of an image `width` pixels
// wide, and the sides' labels swapped (the user's left becomes their right).
Landmarks mirrored(const Landmarks& landmarks, int width);

// The drawn landmarks of a class, `sample_class.rows` of them, from `seed`.
std::vector<Landmarks> draw_class_rows(const SampleClass& sample_class, std::uint32_t seed);
// The rows of a class file, byte for byte: the drawn rows, then the mirrored ones.
std::string class_file_text(const SampleClass& sample_class, const std::vector<Landmarks>& drawn,
                            const std::vector<Landmarks>& mirrored_rows);
// Writes <body_folder>/<mode>/<class>.csv for every default class.
void write_default_samples(const std::filesystem::path& body_folder);

}  // namespace vantor::pose_samples
