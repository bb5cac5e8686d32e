/*
 * Computes the hand primitives from one frame's landmark map. A static table pairs each primitive
 * name with its test. The constructor computes the requested primitives at once, and get_primitive
 * computes any other one on first query and caches it in primitives_. Pinch and scissor tests
 * compare Euclidean distances with the palm perimeter, while the fold threshold is rescaled from
 * the index-to-pinky base width. A test that needs a missing landmark throws KeyError through
 * landmark_or_throw.
 */
#include "hand_module/hand_position.hpp"

#include <cmath>
#include <cstddef>

#include "core/errors.hpp"
#include "hand_module/hand_measures.hpp"
#include "tools/settings.hpp"

namespace vantor {

// (0,0,0) and (3,4,0) give 5.
double dist(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) {
        throw ValueError(std::vector<std::string>{
            "Cannot measure the distance of coordinates of different lengths: ",
            std::to_string(x.size()), " and ", std::to_string(y.size())});
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = x[i] - y[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

const std::vector<HandPosition::CalculatorEntry>& HandPosition::calculators() {
    // Built once on the first call; the order of entries here is the order of primitive_names().
    static const std::vector<CalculatorEntry> table = [] {
        std::vector<CalculatorEntry> t;
        t.push_back(
            {"palm_facing_camera", [](const HandPosition& p) { return p.palm_facing_camera(); }});
        t.push_back({"hand_closed", [](const HandPosition& p) { return p.hand_closed(); }});
        for (const char* finger : {"index", "middle", "ring"}) {
            const std::string f = finger;
            // Each lambda captures its own copy of the finger name, because f is a new string on
            // every iteration.
            t.push_back({f + "_pulldown", [f](const HandPosition& p) { return p.pulldown(f); }});
        }
        // index_scissor measures index_tip to middle_tip; thumb_scissor measures thumb_tip to
        // index_base.
        t.push_back({"index_scissor",
                     [](const HandPosition& p) { return p.scissor("index", "middle_tip"); }});
        t.push_back({"thumb_scissor",
                     [](const HandPosition& p) { return p.scissor("thumb", "index_base"); }});
        const char* fingers[] = {"thumb", "index", "middle", "ring", "pinky"};
        for (const char* finger : fingers) {
            const std::string f = finger;
            t.push_back({f + "_folded", [f](const HandPosition& p) { return p.folded(f); }});
        }
        for (const char* finger : fingers) {
            const std::string f = finger;
            t.push_back({f + "_stretched", [f](const HandPosition& p) { return p.stretched(f); }});
        }
        for (const char* finger : fingers) {
            const std::string f = finger;
            t.push_back({f + "_pinched", [f](const HandPosition& p) { return p.pinched(f); }});
        }
        return t;
    }();
    return table;
}

const std::vector<std::string>& HandPosition::primitive_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& entry : calculators()) n.push_back(entry.name);
        return n;
    }();
    return names;
}

HandPosition::HandPosition(std::shared_ptr<const LandmarkMap> landmarks,
                           const std::optional<PrimitiveNames>& used_primitives)
    : pinch_sensitivity_(settings::number("modules/hand/position_pinch_sensitivity")),
      scissor_sensitivity_(settings::number("modules/hand/position_scissor_sensitivity")),
      threshold_distance_(settings::number("modules/hand/position_threshold_distance")),
      landmarks_(std::move(landmarks)) {
    if (used_primitives) {
        used_primitives_ = *used_primitives;
    } else {
        // Without a list, every primitive in the table is computed at construction.
        used_primitives_ = PrimitiveNames(primitive_names().begin(), primitive_names().end());
    }
    // Without landmarks nothing is computed, and threshold_distance_ keeps its configured value.
    if (!landmarks_) return;
    // The fold threshold scales with the hand, so the configured value only seeds it.
    threshold_distance_ = get_landmarks_distance("index_base", "pinky_base") * 1.1;
    // Runs after threshold_distance_ is rescaled, because folded reads it. With index_base and
    // pinky_base 0.2 apart, the threshold is 0.22. If either base is missing, KeyError leaves
    // before any primitive is computed; a listed name not in the table throws RuntimeError out of
    // the constructor.
    for (const auto& name : used_primitives_) calculate_primitive(name);
}

void HandPosition::calculate_primitive(const std::string& primitive_name) const {
    // Linear search over the table; the result lands in primitives_ from a const method, which the
    // mutable map allows.
    for (const auto& entry : calculators()) {
        if (entry.name == primitive_name) {
            primitives_[primitive_name] = entry.test(*this);
            return;
        }
    }
    throw RuntimeError("Attempth to calculate an invalid primitive for the Hand mosule: " +
                       primitive_name);
}

std::optional<bool> HandPosition::get_primitive(const std::string& name) const {
    if (!landmarks_) return std::nullopt;
    // at() cannot fail here: calculate_primitive either stores the name or throws.
    if (primitives_.find(name) == primitives_.end()) calculate_primitive(name);
    return primitives_.at(name);
}

std::optional<std::vector<double>> HandPosition::get_landmark(const std::string& name) const {
    if (!landmarks_) return std::nullopt;
    const auto it = landmarks_->find(name);
    if (it == landmarks_->end()) return std::nullopt;
    return it->second;
}

PrimitiveNames HandPosition::get_primitives_names() const { return used_primitives_; }

const std::vector<double>& HandPosition::landmark_or_throw(const std::string& name) const {
    if (landmarks_) {
        const auto it = landmarks_->find(name);
        // A name present with an empty entry counts as missing as well.
        if (it != landmarks_->end() && it->second) return *it->second;
    }
    throw KeyError(std::vector<std::string>{"Hand landmark not found: ", name});
}

double HandPosition::get_landmarks_distance(const std::string& name1,
                                            const std::string& name2) const {
    return dist(landmark_or_throw(name1), landmark_or_throw(name2));
}

std::optional<double> HandPosition::get_palm_height() const { return palm_height(*this); }

// The sum of the three sides: sides 0.3, 0.3 and 0.2 give 0.8.
double HandPosition::get_palm_scalar() const {
    return get_landmarks_distance("wrist", "index_base") +
           get_landmarks_distance("wrist", "pinky_base") +
           get_landmarks_distance("pinky_base", "index_base");
}

std::optional<bool> HandPosition::get_finger_tilted_left(const std::string& finger_name) const {
    const auto tip = get_landmark(finger_name + "_tip");
    const auto wrist = get_landmark("wrist");
    // Compares image x only: a tip at x 0.3 with the wrist at x 0.5 tilts left.
    if (!tip || !wrist || tip->empty() || wrist->empty()) return std::nullopt;
    return (*tip)[0] < (*wrist)[0];
}

std::optional<bool> HandPosition::get_finger_tilted_right(const std::string& finger_name) const {
    const auto left = get_finger_tilted_left(finger_name);
    if (!left) return std::nullopt;
    return !*left;
}

std::optional<double> HandPosition::relative_to_palm(double distance) const {
    // A degenerate palm (its three points at one spot) has no scale: nothing is near anything.
    const double scalar = get_palm_scalar();
    // The negated comparison also rejects a NaN scalar.
    if (!(scalar > 0.0)) return std::nullopt;
    return distance / scalar;
}

namespace {
// Guards the single-axis reads of palm_facing_camera and hand_closed.
double component(const std::vector<double>& v, std::size_t i, const std::string& name) {
    if (i >= v.size()) {
        throw ValueError(std::vector<std::string>{"Hand landmark has too few coordinates: ", name});
    }
    return v[i];
}
}  // namespace

bool HandPosition::palm_facing_camera() const {
    const auto& normal = landmark_or_throw("palm_normal");
    const auto& center = landmark_or_throw("palm_center");
    // True when the normal point's z is below the centre's, e.g. normal z -0.05 against centre z
    // 0.
    return component(normal, 2, "palm_normal") - component(center, 2, "palm_center") < 0.0;
}

bool HandPosition::hand_closed() const {
    // True when the index tip's y exceeds the thumb tip's; image y grows downward, so the index
    // tip lies lower in the image.
    return component(landmark_or_throw("index_tip"), 1, "index_tip") >
           component(landmark_or_throw("thumb_tip"), 1, "thumb_tip");
}

bool HandPosition::pulldown(const std::string& finger) const {
    // True when the tip is no farther from the wrist than the finger's upper joint.
    return get_landmarks_distance("wrist", finger + "_tip") <=
           get_landmarks_distance("wrist", finger + "_upperj");
}

bool HandPosition::folded(const std::string& finger) const {
    const std::string tip = finger + "_tip";
    // Either test is enough: the tip nearer the palm centre than the finger's base, or within
    // threshold_distance_ of the centre.
    return get_landmarks_distance(tip, "palm_center") <
               get_landmarks_distance(finger + "_base", "palm_center") ||
           get_landmarks_distance("palm_center", tip) < threshold_distance_;
}

bool HandPosition::stretched(const std::string& finger) const {
    // The thumb skips the tip-to-base test: its tip and upper joint are compared by their distance
    // from the palm centre.
    if (finger == "thumb") {
        return get_landmarks_distance("thumb_tip", "palm_center") >
               get_landmarks_distance("thumb_upperj", "palm_center");
    }
    const std::string base = finger + "_base";
    return get_landmarks_distance(finger + "_tip", base) >
           get_landmarks_distance(finger + "_upperj", base);
}

bool HandPosition::pinched(const std::string& finger) const {
    // A tip 0.04 from the thumb tip, over a palm scalar of 0.8, gives 0.05, which counts as
    // pinched when pinch_sensitivity_ is above 0.05. A degenerate palm gives false. For the thumb
    // the distance is 0, so thumb_pinched holds whenever the palm has size and the sensitivity is
    // positive.
    const auto ratio = relative_to_palm(get_landmarks_distance(finger + "_tip", "thumb_tip"));
    return ratio && *ratio < pinch_sensitivity_;
}

bool HandPosition::scissor(const std::string& finger, const std::string& other_landmark) const {
    const auto ratio = relative_to_palm(get_landmarks_distance(finger + "_tip", other_landmark));
    return ratio && *ratio < scissor_sensitivity_;
}

}  // namespace vantor
