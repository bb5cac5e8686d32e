#pragma once
// One hand in one frame: its named landmarks and the boolean hand primitives (fingers folded,
// stretched, pinched, pulled down, crossed; palm facing the camera; hand closed).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/position.hpp"
#include "core/raw_data.hpp"

namespace vantor {

// Euclidean distance over every component of two coordinate vectors, unscaled. Vectors of
// different lengths are a ValueError.
double dist(const std::vector<double>& x, const std::vector<double>& y);

class HandPosition : public Position {
  public:
    // `landmarks`: the hand's landmark map, nullptr when the hand was not detected in the frame;
    // `used_primitives`: the primitives computed at once (no value: every primitive). Reads the
    // three "modules/hand/position_*" settings whether or not there are landmarks.
    HandPosition(std::shared_ptr<const LandmarkMap> landmarks,
                 const std::optional<PrimitiveNames>& used_primitives = std::nullopt);

    // Computed on first query and then kept. No value without landmarks; with landmarks, a
    // name that is no hand primitive is a RuntimeError.
    std::optional<bool> get_primitive(const std::string& name) const override;
    std::optional<std::vector<double>> get_landmark(const std::string& name) const override;
    // The set fixed at construction; primitives computed later on demand do not join it.
    PrimitiveNames get_primitives_names() const override;

    // Both landmarks must be present (KeyError naming the missing one otherwise).
    double get_landmarks_distance(const std::string& name1, const std::string& name2) const;
    // palm_height() of hand_measures: d("middle_base", "wrist"); no value without landmarks, when
    // either is missing or their coordinate counts differ.
    std::optional<double> get_palm_height() const;
    // Perimeter of the triangle "wrist", "index_base", "pinky_base".
    double get_palm_scalar() const;
    // Whether the finger's tip lies left of the wrist in the image (right: not left, so a tip
    // straight above the wrist counts as right). No value without the tip or the wrist.
    std::optional<bool> get_finger_tilted_left(const std::string& finger_name) const;
    std::optional<bool> get_finger_tilted_right(const std::string& finger_name) const;

    // The primitive names in the order they are computed.
    static const std::vector<std::string>& primitive_names();

  private:
    struct CalculatorEntry {
        std::string name;
        std::function<bool(const HandPosition&)> test;
    };
    static const std::vector<CalculatorEntry>& calculators();

    void calculate_primitive(const std::string& primitive_name) const;
    const std::vector<double>& landmark_or_throw(const std::string& name) const;
    // Ratio of a distance to the palm scalar; no value when the scalar is not above 0.
    std::optional<double> relative_to_palm(double distance) const;

    bool palm_facing_camera() const;
    bool hand_closed() const;
    bool pulldown(const std::string& finger) const;
    bool folded(const std::string& finger) const;
    bool stretched(const std::string& finger) const;
    bool pinched(const std::string& finger) const;
    bool scissor(const std::string& finger, const std::string& other_landmark) const;

    double pinch_sensitivity_;
    double scissor_sensitivity_;
    double threshold_distance_;
    std::shared_ptr<const LandmarkMap> landmarks_;
    // Filled lazily by get_primitive, hence mutable; a position is used by one thread at a time.
    mutable std::unordered_map<std::string, bool> primitives_;
    PrimitiveNames used_primitives_;
};

}  // namespace vantor
