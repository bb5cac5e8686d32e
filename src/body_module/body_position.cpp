/*
 * Turns one frame's body landmarks into named true/false primitives. Process-wide state in Shared,
 * guarded by one mutex, holds the lazily built name snapshot, the classifier and smoother slots,
 * and the triggers already warned about. A position takes the snapshot at construction. It then
 * tests landmarks against trigger squares re-read from the config each frame, and classifies float
 * rows of the landmarks against pose samples, smoothing the votes into exercise primitives.
 */
#include "body_module/body_position.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <utility>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "tools/config.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

// The trigger table is read twice: validated as a whole when the snapshot is built, then re-read
// and re-validated entry by entry on every frame.
constexpr const char* kTriggersKey = "body_gestures/extremity_triggers";

// Process-wide class-level state. Positions copy the pointers they need at construction.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<const BodyPosition::ClassState> state;
    std::shared_ptr<const PoseClassification> classifier;
    std::shared_ptr<EMASmoothing> smoother;
    std::unordered_set<std::string> warned_triggers;
};

Shared& shared() {
    static Shared s;
    return s;
}

// What is wrong with a trigger entry, as (key below the entry, reason); no value when sound.
std::optional<std::pair<std::string, std::string>> trigger_problem(
    const nlohmann::ordered_json& entry) {
    // The checks run in order and only the first failure is reported: object, then landmark, then
    // coordinates.
    if (!entry.is_object()) return std::pair<std::string, std::string>{"", "must be an object"};
    const auto& names = BodyPosition::body_landmark_names();
    const auto landmark = entry.find("landmark");
    // The landmark must be a string equal to one of body_landmark_names(), so extremity names such
    // as "nose_extremity" are allowed too.
    if (landmark == entry.end() || !landmark->is_string() ||
        std::find(names.begin(), names.end(), landmark->get<std::string>()) == names.end()) {
        return std::pair<std::string, std::string>{"/landmark",
                                                   "must name one of the 38 body landmarks"};
    }
    const auto coordinates = entry.find("coordinates");
    bool sound = coordinates != entry.end() && coordinates->is_array() && coordinates->size() == 2;
    if (sound) {
        for (const auto& v : *coordinates) {
            sound = sound && v.is_number() && std::isfinite(v.get<double>());
        }
    }
    if (!sound) {
        return std::pair<std::string, std::string>{"/coordinates",
                                                   "must hold exactly two finite numbers"};
    }
    return std::nullopt;
}

// Any failure throws out of here before the snapshot is stored, so class_state() leaves its slot
// empty.
std::shared_ptr<const BodyPosition::ClassState> build_class_state() {
    auto state = std::make_shared<BodyPosition::ClassState>();
    state->exercise_mode = settings::text("modules/body/mode");
    const std::string exercises_key = "body_gestures/exercises/" + state->exercise_mode;
    const auto exercises = Config::instance().get_data(exercises_key);
    if (!exercises.is_object()) {
        throw TypeError(
            std::vector<std::string>{"Setting \"", exercises_key, "\" must be an object"});
    }
    for (const auto& [name, value] : exercises.items()) state->exercise_primitives.insert(name);
    // "idle" is added whatever the exercise table holds; it matches the name the classifier adds
    // to a position's used set.
    state->exercise_primitives.insert("idle");

    const auto triggers = Config::instance().get_data(kTriggersKey);
    if (!triggers.is_object()) {
        throw TypeError(
            std::vector<std::string>{"Setting \"", kTriggersKey, "\" must be an object"});
    }
    // The first bad entry stops the build with a ValueError naming its path; for example, an entry
    // "hand" without "landmark" gives: Setting "body_gestures/extremity_triggers/hand/landmark"
    // must name one of the 38 body landmarks.
    for (const auto& [name, entry] : triggers.items()) {
        if (const auto problem = trigger_problem(entry)) {
            throw ValueError(std::vector<std::string>{"Setting \"", kTriggersKey, "/", name,
                                                      problem->first, "\" ", problem->second});
        }
        state->extremity_names.push_back(name);
        state->extremity_primitives.insert(name);
    }
    // The union of both sets: an exercise and a trigger with the same name become one primitive
    // name.
    state->primitive_names = state->exercise_primitives;
    state->primitive_names.insert(state->extremity_primitives.begin(),
                                  state->extremity_primitives.end());
    return state;
}

// Printed once per trigger for the life of the process (or until a test resets it).
void warn_once(const std::string& trigger, const std::string& reason) {
    auto& s = shared();
    {
        std::lock_guard lock(s.mutex);
        // The name is recorded under the lock but printed outside it; a later call for the same
        // name finds it already in the set and returns.
        if (!s.warned_triggers.insert(trigger).second) return;
    }
    std::cout << "Warning: extremity trigger " << trigger << " " << reason
              << "; it gets no primitive" << std::endl;
}

float to_float(double v) {
    // Converting a double beyond float's range to float is undefined, so such values and
    // non-finite ones become NaN; for example, 1e39 gives NaN.
    if (!std::isfinite(v) ||
        std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return static_cast<float>(v);
}

}  // namespace

const std::vector<std::string>& BodyPosition::body_landmark_names() {
    static const std::vector<std::string> names = {
        "nose",
        "left_eye_inner",
        "left_eye",
        "left_eye_outer",
        "right_eye_inner",
        "right_eye",
        "right_eye_outer",
        "left_ear",
        "right_ear",
        "mouth_left",
        "mouth_right",
        "left_shoulder",
        "right_shoulder",
        "left_elbow",
        "right_elbow",
        "left_wrist",
        "right_wrist",
        "left_pinky",
        "right_pinky",
        "left_index",
        "right_index",
        "left_thumb",
        "right_thumb",
        "left_hip",
        "right_hip",
        "left_knee",
        "right_knee",
        "left_ankle",
        "right_ankle",
        "left_heel",
        "right_heel",
        "left_foot_index",
        "right_foot_index",
        "nose_extremity",
        "left_wrist_extremity",
        "right_wrist_extremity",
        "left_ankle_extremity",
        "right_ankle_extremity",
    };
    return names;
}

std::shared_ptr<const BodyPosition::ClassState> BodyPosition::class_state() {
    auto& s = shared();
    // Built under the mutex, so concurrent first callers build it once, and every caller then
    // shares one immutable object.
    std::lock_guard lock(s.mutex);
    if (!s.state) s.state = build_class_state();  // a failure leaves it empty: retried next time
    return s.state;
}

void BodyPosition::install_classification(std::shared_ptr<const PoseClassification> classifier,
                                          std::shared_ptr<EMASmoothing> smoother) {
    auto& s = shared();
    // Replaces both slots together; positions fetch them on each classified frame, so later frames
    // use the new pair.
    std::lock_guard lock(s.mutex);
    s.classifier = std::move(classifier);
    s.smoother = std::move(smoother);
}

std::shared_ptr<const PoseClassification> BodyPosition::pose_classification() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    return s.classifier;
}

std::shared_ptr<EMASmoothing> BodyPosition::filtered_pose_classification() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    return s.smoother;
}

void BodyPosition::reset_class_state_for_testing() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.state.reset();
    s.classifier.reset();
    s.smoother.reset();
    s.warned_triggers.clear();
}

BodyPosition::BodyPosition(std::shared_ptr<const LandmarkMap> raw_body_data,
                           const std::optional<PrimitiveNames>& used_primitives)
    : data_(std::move(raw_body_data)) {
    // A null pointer and an empty map both count as no data.
    const bool has_data = data_ && !data_->empty();
    // The snapshot is fetched only to compute or to supply the default used set, so a position on
    // an empty frame with its own used set never builds it and cannot fail on bad settings.
    if (has_data || !used_primitives) state_ = class_state();
    // With no used set given, the line above always filled state_, so this dereference has a
    // value.
    used_primitives_ = used_primitives ? *used_primitives : state_->primitive_names;
    // Without data nothing is computed, so get_primitive answers no value for every name.
    if (has_data) calculate_primitives();
}

std::optional<bool> BodyPosition::get_primitive(const std::string& name) const {
    const auto it = primitives_.find(name);
    // Names not computed this frame give no value rather than false, so a caller can tell "not
    // evaluated" from "not hit".
    if (it == primitives_.end()) return std::nullopt;
    return it->second;
}

PrimitiveNames BodyPosition::get_primitives_names() const { return used_primitives_; }

void BodyPosition::calculate_primitives() {
    const double threshold = settings::number("modules/body/min_confidence_threshold");
    const double radius = settings::number("modules/body/extremity_circle_radius");
    calculate_extremity_primitives(radius);
    calculate_exercise_primitives(threshold);
}

void BodyPosition::calculate_extremity_primitives(double circle_radius) {
    std::vector<std::string> used;
    // Triggers come from the load-time snapshot in table order and are kept only if this position
    // uses them, so a trigger added to the table later is ignored.
    for (const auto& name : state_->extremity_names) {
        if (used_primitives_.contains(name)) used.push_back(name);
    }
    if (used.empty()) return;

    // One copy per frame: in-memory changes of the table reach the next frame.
    nlohmann::ordered_json table;
    try {
        table = Config::instance().get_data(kTriggersKey);
    } catch (const KeyError&) {
        table = nullptr;
    }
    for (const auto& name : used) {
        if (!table.is_object() || !table.contains(name)) {
            warn_once(name, "was removed from the settings");
            continue;
        }
        const auto& entry = table[name];
        if (const auto problem = trigger_problem(entry)) {
            warn_once(name, "has an invalid " + std::string(kTriggersKey) + "/" + name +
                                problem->first + " (" + problem->second + ")");
            continue;
        }
        // A landmark this frame lacks (only the extremities were found), or one without
        // finite coordinates, gives no primitive: not an error that would end the frame loop.
        const auto found = data_->find(entry["landmark"].get<std::string>());
        // Extremity-only frames still hold the extremity landmarks, so triggers naming those keep
        // working; entries with fewer than two values are skipped.
        if (found == data_->end() || !found->second || found->second->size() < 2) continue;
        const auto lx = trunc_to_int((*found->second)[0]);
        const auto ly = trunc_to_int((*found->second)[1]);
        const auto cx = trunc_to_int(entry["coordinates"][0].get<double>());
        const auto cy = trunc_to_int(entry["coordinates"][1].get<double>());
        if (!lx || !ly || !cx || !cy) continue;
        const double r = circle_radius;
        // An inclusive square, not a circle: a centre of (100, 200) with radius 30 makes (130,
        // 170) a hit and (131, 200) a miss.
        primitives_[name] = *cx - r <= *lx && *lx <= *cx + r && *cy - r <= *ly && *ly <= *cy + r;
    }
}

LandmarkArray BodyPosition::convert_data_to_array(const LandmarkMap& raw_body_data) {
    LandmarkArray rows;
    rows.reserve(raw_body_data.size());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [name, coordinates] : raw_body_data) {
        // A missing or short entry becomes a NaN row, which keeps the row count and later makes
        // the pose impossible to normalise.
        if (!coordinates || coordinates->size() < 3) {
            rows.push_back({nan, nan, nan});
            continue;
        }
        rows.push_back({to_float((*coordinates)[0]), to_float((*coordinates)[1]),
                        to_float((*coordinates)[2])});
    }
    return rows;
}

void BodyPosition::calculate_exercise_primitives(double min_confidence_threshold) {
    // Extremity-only frames have 5 entries, fewer than kPoseLandmarkCount, so they are not
    // classified and leave the smoother untouched.
    if (data_->size() < kPoseLandmarkCount) return;
    const auto classifier = pose_classification();
    const auto smoother = filtered_pose_classification();
    // Checked only on a frame with a full pose, so a missing set-up fails that frame, not
    // positions built without pose data.
    if (!classifier || !smoother) {
        throw RuntimeError(
            "The pose classifier is not set up: the body module's one-time "
            "set-up must run before a body position is built");
    }
    // Kept so landmark_array() shows the rows the classifier saw; the classifier also adds "idle"
    // to used_primitives_ and counts only samples whose class is in that set.
    landmark_array_ = convert_data_to_array(*data_);
    // A pose that cannot be normalised (size 0, non-finite coordinates) votes nothing and leaves
    // the smoother's history alone, like a frame without the 33 pose landmarks.
    const auto votes = (*classifier)(landmark_array_, &used_primitives_);
    if (!votes) return;
    for (const auto& [exercise_state, pose_confidence_score] : (*smoother)(*votes)) {
        // Every class the smoother scores becomes a primitive, including classes voted only in
        // earlier frames; for example, 7 squat votes in a one-frame window score 7.
        primitives_[exercise_state] = pose_confidence_score > min_confidence_threshold;
    }
}

}  // namespace vantor
