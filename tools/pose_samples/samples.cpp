/*
 * Builds the labelled landmark rows that make up the default pose sample files. Each class in the
 * default table draws its rows from a fixed seed: for every row, a subject is drawn from the
 * training ranges, then a pose from the class's generator, then that pose is rendered to 33
 * jittered landmarks. A class may also take the mirrored rows of another class in its mode. All
 * classes are drawn before any file is written, and then each class's text is written to
 * <mode>/<class>.csv. The pose builders start from a standing pose and bend it by the amount of
 * one state.
 */
#include "samples.hpp"

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "core/numeric.hpp"

namespace vantor::pose_samples {

namespace {

double deg(double radians) { return radians * 180.0 / std::numbers::pi; }

// Inside the range the value is drawn between lo and hi. Outside it, the value is drawn from one
// of the two bands of width margin, each with about even chance. For height {1.55, 1.90, 0.08}, an
// outside draw lands in 1.47..1.55 or 1.90..1.98.
double draw(const Range& r, bool outside, Rng& rng) {
    if (!outside) return rng.uniform(r.lo, r.hi);
    const double v = rng.uniform(0.0, r.margin);
    return rng.uniform(0.0, 1.0) < 0.5 ? r.lo - v : r.hi + v;
}

// At t = 0 this gives a and at t = 1 it gives b; for example, lerp(10, 160, 0.5) = 85.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

// A relaxed arm hanging at the side, its carriage fixed by the style.
Arm relaxed_arm(Rng& style) {
    Arm a;
    a.abduction = style.uniform(4.0, 20.0);
    a.flexion = style.uniform(-8.0, 15.0);
    // The forearm angles are drawn as offsets from the upper arm, so the forearm follows wherever
    // the upper arm hangs.
    a.fore_abduction = a.abduction + style.uniform(-5.0, 10.0);
    a.fore_flexion = a.flexion + style.uniform(0.0, 30.0);
    return a;
}

Leg relaxed_leg(Rng& style) {
    Leg l;
    l.abduction = style.uniform(0.0, 6.0);
    l.hip_flexion = style.uniform(0.0, 6.0);
    // Knee flexion is never less than hip flexion, since the offset drawn is not negative.
    l.knee_flexion = l.hip_flexion + style.uniform(0.0, 6.0);
    return l;
}

// A fixed number of decimals, written in the shortest form that reads back the same.
std::string format_coordinate(double v, double scale) {
    // This rounds to 1/scale; for example, 123.456 at scale 100 becomes 123.46. The comparison
    // also maps -0.0 to 0.0, so a value that rounds to zero is written without a minus sign.
    const double rounded = std::round(v * scale) / scale;
    return format_real(rounded == 0.0 ? 0.0 : rounded);
}

}  // namespace

Variation training_variation() {
    // The figure's proportions and the camera pose are given as {lo, hi, margin}. The margins
    // matter only when outside is set, which happens only in the held-out variation.
    Variation v;
    v.height = {1.55, 1.90, 0.08};
    v.width = {0.90, 1.10, 0.05};
    v.leg = {0.95, 1.05, 0.04};
    v.arm = {0.95, 1.05, 0.04};
    v.distance = {2.5, 3.6, 0.4};
    v.lateral = {-0.3, 0.3, 0.15};
    v.cam_height = {0.8, 1.4, 0.15};
    v.pitch = {-4.0, 10.0, 4.0};
    v.roll = {-3.0, 3.0, 2.0};
    v.yaw = {-3.0, 3.0, 2.0};
    v.hfov = {55.0, 70.0, 5.0};
    v.depth_gain = {1.0, 3.0, 0.5};
    v.turn = {-20.0, 20.0, 8.0};
    v.jitter_px = 1.5;
    v.jitter_z = 0.01;
    return v;
}

Variation held_out_variation() {
    // The held-out variation keeps the training ranges but draws every parameter just outside
    // them, with twice the jitter.
    Variation v = training_variation();
    v.outside = true;
    v.jitter_px = 3.0;
    v.jitter_z = 0.02;
    return v;
}

Subject draw_subject(const Variation& variation, Rng& rng) {
    Subject s;
    const bool out = variation.outside;
    // All draws come from the same rng in a fixed order, so reordering these lines changes every
    // subject, and every row drawn after one.
    s.body.height = draw(variation.height, out, rng);
    s.body.width = draw(variation.width, out, rng);
    s.body.leg = draw(variation.leg, out, rng);
    s.body.arm = draw(variation.arm, out, rng);
    s.camera.distance = draw(variation.distance, out, rng);
    s.camera.lateral = draw(variation.lateral, out, rng);
    s.camera.height = draw(variation.cam_height, out, rng);
    s.camera.pitch = draw(variation.pitch, out, rng);
    s.camera.roll = draw(variation.roll, out, rng);
    s.camera.yaw = draw(variation.yaw, out, rng);
    s.camera.hfov = draw(variation.hfov, out, rng);
    s.camera.depth_gain = draw(variation.depth_gain, out, rng);
    s.turn = draw(variation.turn, out, rng);
    return s;
}

const std::vector<Target>& default_targets() {
    // This table is built once and shared. The x and y values are pixels, and landmark names the
    // wrist that reaches each target.
    static const std::vector<Target> targets = {
        {"left_walking", 85, 210, "left_wrist_extremity"},
        {"right_walking", 215, 210, "left_wrist_extremity"},
        {"up_walking", 150, 145, "left_wrist_extremity"},
        {"down_walking", 150, 275, "left_wrist_extremity"},
        {"down_button", 490, 275, "right_wrist_extremity"},
        {"right_button", 555, 210, "right_wrist_extremity"},
        {"left_button", 425, 210, "right_wrist_extremity"},
        {"up_button", 490, 145, "right_wrist_extremity"},
        {"start_key", 230, 90, "left_wrist_extremity"},
        {"quit_key", 410, 90, "right_wrist_extremity"},
    };
    return targets;
}

Pose standing_pose(std::uint32_t style_seed) {
    // All traits are drawn from a generator seeded by style_seed alone, so the same seed always
    // gives the same carriage.
    Rng style(style_seed);
    Pose p;
    p.left_arm = relaxed_arm(style);
    p.right_arm = relaxed_arm(style);
    p.left_leg = relaxed_leg(style);
    p.right_leg = relaxed_leg(style);
    p.torso_bend = style.uniform(-2.0, 4.0);
    p.torso_lean = style.uniform(-3.0, 3.0);
    p.torso_twist = style.uniform(-4.0, 4.0);
    return p;
}

Pose walking_pose(double left_lift, double right_lift, std::uint32_t style_seed) {
    Rng style(style_seed);
    // The base stance takes its own seed from the style generator; the parameters of this state
    // are drawn after it, so they do not shift the stance's draws.
    Pose p = standing_pose(style.next());
    const double hip = style.uniform(60.0, 85.0);
    const double knee = hip + style.uniform(5.0, 30.0);
    const double swing = style.uniform(10.0, 35.0);
    for (auto [leg, lift] :
         {std::pair{&p.left_leg, left_lift}, std::pair{&p.right_leg, right_lift}}) {
        // A lift of 0 leaves that leg relaxed, and a lift of 1 adds the full hip and knee flexion
        // drawn for this performance.
        leg->hip_flexion += hip * lift;
        leg->knee_flexion += knee * lift;
    }
    // Arms swing against the legs: the arm opposite the lifted knee swings forward with its
    // forearm leading, the arm on the knee's side swings back with its forearm trailing. Each
    // step mirrors the other, so the elbows bend the same way whichever knee is up.
    const double forward_right = swing * left_lift;
    const double forward_left = swing * right_lift;
    p.right_arm.flexion += forward_right - forward_left;
    p.right_arm.fore_flexion += 1.5 * forward_right - 0.5 * forward_left;
    p.left_arm.flexion += forward_left - forward_right;
    p.left_arm.fore_flexion += 1.5 * forward_left - 0.5 * forward_right;
    // The torso leans by up to 4 degrees in proportion to right_lift minus left_lift, so the sign
    // follows the lifted leg.
    p.torso_lean += style.uniform(0.0, 4.0) * (right_lift - left_lift);
    return p;
}

Pose squat_pose(double depth, std::uint32_t style_seed) {
    Rng style(style_seed);
    Pose p = standing_pose(style.next());
    const double hip = style.uniform(85.0, 110.0);
    const double knee = hip + style.uniform(10.0, 30.0);
    const double stance = style.uniform(6.0, 16.0);
    const double bend = style.uniform(20.0, 45.0);
    for (auto* leg : {&p.left_leg, &p.right_leg}) {
        // The feet widen with depth, to stance + 4 at depth 1. Hip and knee are set, not added, so
        // the relaxed leg values are replaced.
        leg->abduction = stance + 4.0 * depth;
        leg->hip_flexion = hip * depth;
        leg->knee_flexion = knee * depth;
    }
    p.torso_bend = bend * depth;
    const double arms = style.uniform(0.0, 1.0);
    // The arms go forward about half the time and onto the hips about a quarter of the time.
    // Otherwise they keep the relaxed carriage.
    if (arms < 0.5) {  // arms forward for balance
        const double raise = style.uniform(60.0, 95.0) * depth;
        for (auto* arm : {&p.left_arm, &p.right_arm}) {
            arm->flexion = raise;
            arm->fore_flexion = raise + style.uniform(0.0, 15.0);
        }
    } else if (arms < 0.75) {  // hands on the hips
        for (auto* arm : {&p.left_arm, &p.right_arm}) {
            arm->abduction = style.uniform(30.0, 45.0);
            arm->fore_abduction = -style.uniform(30.0, 60.0);
            arm->fore_flexion = 20.0;
        }
    }
    return p;
}

Pose jumping_jack_pose(double openness, std::uint32_t style_seed) {
    Rng style(style_seed);
    Pose p = standing_pose(style.next());
    const double top = style.uniform(150.0, 178.0);
    const double legs = style.uniform(14.0, 24.0);
    for (auto* arm : {&p.left_arm, &p.right_arm}) {
        // Both arms move from their relaxed angles towards top by openness. For example, abduction
        // 10 with top 160 at openness 0.5 gives 85, and the flexion shrinks to zero as openness
        // reaches 1.
        arm->abduction = lerp(arm->abduction, top, openness);
        arm->fore_abduction = lerp(arm->fore_abduction, top + style.uniform(-5.0, 10.0), openness);
        arm->flexion *= 1.0 - openness;
        arm->fore_flexion *= 1.0 - openness;
    }
    for (auto* leg : {&p.left_leg, &p.right_leg})
        leg->abduction = lerp(leg->abduction, legs, openness);
    return p;
}

Pose shoulder_press_pose(double press, std::uint32_t style_seed) {
    Rng style(style_seed);
    Pose p = standing_pose(style.next());
    const double bottom = style.uniform(75.0, 95.0);
    const double top = style.uniform(155.0, 175.0);
    const double forward = style.uniform(0.0, 25.0);
    for (auto* arm : {&p.left_arm, &p.right_arm}) {
        // At press 0 the arms are at bottom (75 to 95 degrees of abduction), and at press 1 they
        // are at top (155 to 175 degrees).
        arm->abduction = lerp(bottom, top, press);
        arm->flexion = forward;
        arm->fore_abduction = style.uniform(165.0, 185.0);
        arm->fore_flexion = forward * 0.5;
    }
    return p;
}

Pose front_raise_pose(double raise, std::uint32_t style_seed) {
    Rng style(style_seed);
    Pose p = standing_pose(style.next());
    const double top = style.uniform(80.0, 100.0);
    const double spread = style.uniform(3.0, 15.0);
    for (auto* arm : {&p.left_arm, &p.right_arm}) {
        arm->abduction = spread;
        arm->fore_abduction = spread;
        // The arms rise from their relaxed flexion towards top, while spread holds them close to
        // the body sideways.
        arm->flexion = lerp(arm->flexion, top, raise);
        arm->fore_flexion = lerp(arm->fore_flexion, top + style.uniform(-5.0, 10.0), raise);
    }
    return p;
}

Pose reaching_pose(const Subject& subject, double x, double y, bool left_hand,
                   std::uint32_t style_seed) {
    Rng style(style_seed);
    Pose p = standing_pose(style.next());
    Pose facing = p;
    // The standing pose is rendered before the arm is changed, so the shoulder position used for
    // aiming is that of the unbent figure in this subject's camera.
    const auto base = render(subject.body, facing, subject.camera);
    // The user's left shoulder carries the right_shoulder label (index 12).
    const auto& shoulder = base[left_hand ? 12 : 11];
    const double side = left_hand ? -1.0 : 1.0;
    // Image y grows downward. A target straight below the shoulder gives atan2(0, positive) = 0
    // degrees, so the arm hangs. A target level with the shoulder on the hand's own outer side
    // gives 90 degrees, and one straight above gives 180.
    const double abduction = deg(std::atan2(side * (x - shoulder[0]), y - shoulder[1]));
    Arm& arm = left_hand ? p.left_arm : p.right_arm;
    arm.abduction = abduction;
    arm.flexion = style.uniform(0.0, 25.0);
    arm.fore_abduction = abduction + style.uniform(-10.0, 15.0);
    arm.fore_flexion = arm.flexion + style.uniform(0.0, 20.0);
    // The torso leans towards the reaching side by up to 6 degrees.
    p.torso_lean += side * style.uniform(0.0, 6.0);
    return p;
}

Pose waving_pose(double t, std::uint32_t style_seed) {
    Rng style(style_seed);
    Pose p = standing_pose(style.next());
    const bool left = style.uniform(0.0, 1.0) < 0.5;
    Arm& arm = left ? p.left_arm : p.right_arm;
    arm.abduction = style.uniform(70.0, 120.0);
    arm.flexion = style.uniform(0.0, 30.0);
    const double rate = style.uniform(1.5, 3.0);  // waves per cycle
    // The forearm swings between 130 and 200 degrees of abduction; with a rate of 2, it makes two
    // full swings as t goes from 0 to 1.
    arm.fore_abduction = 165.0 + 35.0 * std::sin(2.0 * std::numbers::pi * rate * t);
    arm.fore_flexion = arm.flexion;
    return p;
}

Pose pick_up_pose(double t, std::uint32_t style_seed) {
    Rng style(style_seed);
    Pose p = standing_pose(style.next());
    // a eases from 0 at t = 0 up to 1 at t = 0.5 and back, so the bend peaks halfway through the
    // cycle.
    const double a = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t);
    const double bend = style.uniform(60.0, 85.0) * a;
    const double knees = style.uniform(10.0, 35.0) * a;
    p.torso_bend = bend;
    for (auto* leg : {&p.left_leg, &p.right_leg}) {
        leg->hip_flexion = knees * 0.6;
        leg->knee_flexion = knees;
    }
    const bool left = style.uniform(0.0, 1.0) < 0.5;
    Arm& arm = left ? p.left_arm : p.right_arm;
    arm.abduction = 5.0;
    arm.flexion = bend + style.uniform(-10.0, 15.0);  // hanging towards the floor
    arm.fore_abduction = 5.0;
    arm.fore_flexion = arm.flexion;
    Arm& other = left ? p.right_arm : p.left_arm;
    // The free arm bends only partway with the torso, and its forearm always leads it by 20
    // degrees.
    other.flexion = bend * style.uniform(0.2, 0.8);
    other.fore_flexion = other.flexion + 20.0;
    return p;
}

Pose reach_between_targets_pose(const Subject& subject, double t, std::uint32_t style_seed) {
    Rng style(style_seed);
    const auto& targets = default_targets();
    // from and to are drawn independently, so they can be the same target, in which case the hand
    // stays still.
    const auto& from = targets[style.next() % targets.size()];
    const auto& to = targets[style.next() % targets.size()];
    // The hand is at from when t = 0, at to when t = 0.5, and back at from as t nears 1.
    const double a = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t);
    const bool left_hand = style.uniform(0.0, 1.0) < 0.5;
    return reaching_pose(subject, lerp(from.x, to.x, a), lerp(from.y, to.y, a), left_hand,
                         style.next());
}

Pose turned_pose(double t, std::uint32_t style_seed) {
    Rng style(style_seed);
    Pose p = standing_pose(style.next());
    // The turn is set to ±60 degrees rather than added; sample_landmarks later adds the subject's
    // own turn to it.
    p.turn = (style.uniform(0.0, 1.0) < 0.5 ? -60.0 : 60.0);
    const double drift = std::sin(2.0 * std::numbers::pi * t);
    // The arms drift in opposite directions by up to 20 degrees of flexion over one sine cycle.
    p.left_arm.flexion += 20.0 * drift;
    p.right_arm.flexion -= 20.0 * drift;
    return p;
}

const std::vector<SampleClass>& default_classes() {
    // The table is built once, on first use, by this lambda.
    static const std::vector<SampleClass> classes = [] {
        // Idle: standing (also ready between repetitions of the mode's exercises), one arm held
        // somewhere, reaching a default target, turning, leaning.
        using RestPose = Pose (*)(double, std::uint32_t);
        auto idle = [](std::vector<RestPose> rests) {
            // Each idle generator captures its own copy of the rest poses of its mode's exercises.
            return [rests](Rng& rng, const Subject& subject) {
                const double kind = rng.uniform(0.0, 1.0);
                // The shares are about 22% ready, 25% one arm, 8% both arms low, 23% reaching, 11%
                // turned and 11% leaning or bowing.
                if (kind < 0.22) {
                    // An exercise's own stance and arm carriage at the bottom of its range (feet
                    // apart, hands on the hips, the bar held at the shoulders) is standing
                    // ready between repetitions, not the exercise.
                    if (!rests.empty() && rng.uniform(0.0, 1.0) < 0.5) {
                        const RestPose rest = rests[rng.next() % rests.size()];
                        // The exercise's rest pose is taken at an amount of at most 0.15, so only
                        // the bottom of its range counts as idle.
                        return rest(rng.uniform(0.0, 0.15), rng.next());
                    }
                    return standing_pose(rng.next());
                }
                if (kind < 0.47) {  // one arm held anywhere
                    Pose p = standing_pose(rng.next());
                    Arm& arm = rng.uniform(0.0, 1.0) < 0.5 ? p.left_arm : p.right_arm;
                    arm.abduction = rng.uniform(-30.0, 170.0);
                    arm.flexion = rng.uniform(0.0, 90.0);
                    arm.fore_abduction = arm.abduction + rng.uniform(-60.0, 60.0);
                    arm.fore_flexion = arm.flexion + rng.uniform(0.0, 60.0);
                    return p;
                }
                if (kind < 0.55) {  // both arms low: hands on the hips, crossed, held out a little
                    Pose p = standing_pose(rng.next());
                    for (auto* arm : {&p.left_arm, &p.right_arm}) {
                        arm->abduction = rng.uniform(-20.0, 50.0);
                        arm->flexion = rng.uniform(0.0, 45.0);
                        arm->fore_abduction = arm->abduction + rng.uniform(-90.0, 30.0);
                        arm->fore_flexion = arm->flexion + rng.uniform(0.0, 70.0);
                    }
                    return p;
                }
                if (kind < 0.78) {
                    const auto& targets = default_targets();
                    const auto& target = targets[rng.next() % targets.size()];
                    // Mostly with the target's own hand, sometimes across the body with the other.
                    const bool own = rng.uniform(0.0, 1.0) < 0.7;
                    // For a left_wrist_extremity target, own gives the left hand and not own gives
                    // the right. For a right-wrist target it is the other way round.
                    const bool left_hand = (target.landmark == "left_wrist_extremity") == own;
                    return reaching_pose(subject, target.x, target.y, left_hand, rng.next());
                }
                if (kind < 0.89) {
                    Pose p = standing_pose(rng.next());
                    p.turn = rng.either_sign(15.0, 65.0);
                    return p;
                }
                Pose p = standing_pose(rng.next());
                if (rng.uniform(0.0, 1.0) < 0.5) {  // leaning aside
                    p.torso_lean = rng.either_sign(4.0, 15.0);
                    p.torso_bend = rng.uniform(0.0, 30.0);
                    return p;
                }
                // Bowing forward, arms hanging towards the floor, the knees giving a little.
                p.torso_bend = rng.uniform(30.0, 80.0);
                p.torso_lean = rng.uniform(-5.0, 5.0);
                for (auto* arm : {&p.left_arm, &p.right_arm}) {
                    arm->flexion = p.torso_bend + rng.uniform(-20.0, 15.0);
                    arm->fore_flexion = arm->flexion + rng.uniform(0.0, 20.0);
                }
                const double knees = rng.uniform(0.0, 30.0);
                for (auto* leg : {&p.left_leg, &p.right_leg}) {
                    leg->hip_flexion = knees * 0.6;
                    leg->knee_flexion = knees;
                }
                return p;
            };
        };
        // Table order matters: each class's seed is the base seed plus its position in the table,
        // so inserting a class changes the rows of every class after it.
        std::vector<SampleClass> out;
        // Each idle class mirrors itself, so its file holds 250 drawn rows followed by those same
        // rows mirrored.
        out.push_back({"no_equipment", "idle", 250, idle({squat_pose, jumping_jack_pose}), "idle"});
        out.push_back(
            {"equipment", "idle", 250, idle({front_raise_pose, shoulder_press_pose}), "idle"});
        // Each walking class is mirrored from the other side, so 200 left steps are followed by
        // 200 mirrored right steps, which read as left steps.
        out.push_back({"no_equipment", "walking_left", 200,
                       [](Rng& rng, const Subject&) {
                           return walking_pose(rng.uniform(0.6, 1.0), 0.0, rng.next());
                       },
                       "walking_right"});
        out.push_back({"no_equipment", "walking_right", 200,
                       [](Rng& rng, const Subject&) {
                           return walking_pose(0.0, rng.uniform(0.6, 1.0), rng.next());
                       },
                       "walking_left"});
        out.push_back({"no_equipment", "squat_down", 150,
                       [](Rng& rng, const Subject&) {
                           return squat_pose(rng.uniform(0.55, 1.0), rng.next());
                       },
                       "squat_down"});
        out.push_back({"no_equipment", "jumping_jack_open", 150,
                       [](Rng& rng, const Subject&) {
                           return jumping_jack_pose(rng.uniform(0.6, 1.0), rng.next());
                       },
                       "jumping_jack_open"});
        out.push_back({"equipment", "shoulder_press_up", 150,
                       [](Rng& rng, const Subject&) {
                           return shoulder_press_pose(rng.uniform(0.6, 1.0), rng.next());
                       },
                       "shoulder_press_up"});
        out.push_back({"equipment", "shoulder_press_down", 100,
                       [](Rng& rng, const Subject&) {
                           // Press amounts of 0 to 0.3 keep the bar near the shoulders.
                           return shoulder_press_pose(rng.uniform(0.0, 0.3), rng.next());
                       },
                       "shoulder_press_down"});
        out.push_back({"equipment", "front_raise_up", 150,
                       [](Rng& rng, const Subject&) {
                           return front_raise_pose(rng.uniform(0.65, 1.0), rng.next());
                       },
                       "front_raise_up"});
        return out;
    }();
    return classes;
}

Landmarks sample_landmarks(const Subject& subject, const Pose& pose, const Variation& variation,
                           Rng& rng) {
    Pose turned = pose;
    // The subject's turn is added to any turn the pose already carries. For example, an idle turn
    // of 50 with a subject turn of -20 renders at 30.
    turned.turn += subject.turn;
    auto landmarks = render(subject.body, turned, subject.camera);
    // Jitter uses the same rng as the subject and pose, so it is part of the reproducible
    // sequence.
    add_jitter(landmarks, rng, variation.jitter_px, variation.jitter_z);
    return landmarks;
}

Landmarks mirrored(const Landmarks& landmarks, int width) {
    // Pose index of the same landmark on the other side (the face's centre, 0, stays).
    static constexpr std::array<std::size_t, 33> kOtherSide = {
        0,  4,  5,  6,  1,  2,  3,  8,  7,  10, 9,  12, 11, 14, 13, 16, 15,
        18, 17, 20, 19, 22, 21, 24, 23, 26, 25, 28, 27, 30, 29, 32, 31};
    Landmarks out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto& l = landmarks[kOtherSide[i]];
        // Each output slot takes the landmark from the other side, with x reflected. For example,
        // at width 640, x = 100 becomes 540, while y and z stay the same.
        out[i] = {static_cast<double>(width) - l[0], l[1], l[2]};
    }
    return out;
}

std::vector<Landmarks> draw_class_rows(const SampleClass& sample_class, std::uint32_t seed) {
    // One generator feeds the subject, the pose and the jitter of every row in turn, so the rows
    // follow from the seed and from the order of these calls.
    Rng rng(seed);
    const Variation variation = training_variation();
    std::vector<Landmarks> rows;
    rows.reserve(static_cast<std::size_t>(sample_class.rows));
    // Rows are always drawn from the training variation, never the held-out one.
    for (int i = 0; i < sample_class.rows; ++i) {
        const Subject subject = draw_subject(variation, rng);
        const Pose pose = sample_class.draw(rng, subject);
        rows.push_back(sample_landmarks(subject, pose, variation, rng));
    }
    return rows;
}

std::string class_file_text(const SampleClass& sample_class, const std::vector<Landmarks>& drawn,
                            const std::vector<Landmarks>& mirrored_rows) {
    std::string text;
    // The index runs on through the mirrored rows, so every row name in a file is unique, for
    // example walking_left_0 to walking_left_399.
    std::size_t index = 0;
    for (const auto* rows : {&drawn, &mirrored_rows}) {
        for (const auto& landmarks : *rows) {
            text += sample_class.name + "_" + std::to_string(index++);
            for (const auto& l : landmarks) {
                // Appended piece by piece: GCC 12 at -O3 warns wrongly on `"," + std::string`.
                for (int k = 0; k < 3; ++k) {
                    text += ',';
                    text +=
                        format_coordinate(l[static_cast<std::size_t>(k)], k < 2 ? 100.0 : 10000.0);
                }
            }
            text += "\n";
        }
    }
    return text;
}

void write_default_samples(const std::filesystem::path& body_folder) {
    namespace fs = std::filesystem;
    const auto& classes = default_classes();
    // Every class draws from its own seed, in table order, before any file is written, so a
    // class can take the mirrored rows of one listed after it.
    std::vector<std::vector<Landmarks>> drawn;
    // The first class uses this seed, and each later class uses the next value, in table order.
    std::uint32_t seed = 20260117;
    for (const auto& sample_class : classes) drawn.push_back(draw_class_rows(sample_class, seed++));
    // Mirroring reflects x about the width of a default-constructed camera.
    const int width = Camera{}.width;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const auto& sample_class = classes[i];
        std::vector<Landmarks> mirror_rows;
        if (!sample_class.mirror_of.empty()) {
            std::size_t j = 0;
            // The search finds the first class in the same mode whose name equals mirror_of, and
            // that may be the class itself.
            while (j < classes.size() && (classes[j].mode != sample_class.mode ||
                                          classes[j].name != sample_class.mirror_of)) {
                ++j;
            }
            // A mirror_of that names no class of the same mode stops the whole run, and the
            // classes before it have already been written.
            if (j == classes.size()) {
                throw std::runtime_error("No class " + sample_class.mirror_of + " to mirror for " +
                                         sample_class.name);
            }
            for (const auto& row : drawn[j]) mirror_rows.push_back(mirrored(row, width));
        }
        const fs::path folder = body_folder / sample_class.mode;
        fs::create_directories(folder);
        const fs::path file = folder / (sample_class.name + ".csv");
        // Binary mode writes each "\n" unchanged, and trunc replaces any earlier file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << class_file_text(sample_class, drawn[i], mirror_rows);
        // The stream is checked only after the write, so a failure to open or to write both end up
        // in this error.
        if (!out) throw std::runtime_error("Cannot write " + file.string());
    }
}

}  // namespace vantor::pose_samples
