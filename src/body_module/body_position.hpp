#pragma once
// The body in one frame, reduced to primitives: one per extremity trigger (hit target) in use,
// true while the trigger's landmark lies in the square of side 2r around the trigger's point,
// and one per exercise state that the smoothed pose classification scores, true while the
// score is above "modules/body/min_confidence_threshold".
//
// Class-level state, shared by every position and filled before the first frame:
//  - the name snapshot (class_state): the load-time exercise mode, its exercise names plus
//    "idle", the trigger names; built on first use (validating every trigger entry), retried
//    after a failure;
//  - the classifier and smoother slots, filled by the body module's one-time set-up:
//
//        BodyPosition::class_state();  // a bad trigger table fails the set-up, not a frame
//        BodyPosition::install_classification(std::make_shared<PoseClassification>(),
//                                             std::make_shared<EMASmoothing>());

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "body_module/classification/classification_smoothing.hpp"
#include "body_module/classification/pose_classification.hpp"
#include "core/position.hpp"

namespace vantor {

class BodyPosition : public Position {
  public:
    struct ClassState {
        std::string exercise_mode;
        PrimitiveNames exercise_primitives;        // exercises of the load-time mode, plus "idle"
        std::vector<std::string> extremity_names;  // trigger names in table order
        PrimitiveNames extremity_primitives;
        PrimitiveNames primitive_names;  // both: the used set of a position built without one
    };

    // `raw_body_data`: the frame's "body" landmarks (nothing, 5 extremities, or 33 pose
    // landmarks followed by 5 extremities), or nullptr. No used set: the class-level names.
    // Every primitive is computed here. Built on the body module's thread, one at a time.
    explicit BodyPosition(std::shared_ptr<const LandmarkMap> raw_body_data,
                          const std::optional<PrimitiveNames>& used_primitives = std::nullopt);

    std::optional<bool> get_primitive(const std::string& name) const override;
    // The names in use (with "idle" once a pose was classified), not the names computed.
    PrimitiveNames get_primitives_names() const override;

    // The rows handed to the classifier (empty when the frame was not classified).
    const LandmarkArray& landmark_array() const { return landmark_array_; }

    // The 38 landmark names a trigger may name: the 33 pose landmarks, then the 5 extremities.
    static const std::vector<std::string>& body_landmark_names();

    // The load-time snapshot; KeyError/TypeError/ValueError naming the setting on a missing or
    // bad "modules/body/mode", exercise table or trigger entry.
    static std::shared_ptr<const ClassState> class_state();

    // Fills both slots at once (the body module's one-time set-up; tests install fresh ones).
    static void install_classification(std::shared_ptr<const PoseClassification> classifier,
                                       std::shared_ptr<EMASmoothing> smoother);
    static std::shared_ptr<const PoseClassification> pose_classification();
    static std::shared_ptr<EMASmoothing> filtered_pose_classification();

    // Tests: forgets the snapshot, both slots and the warnings already printed.
    static void reset_class_state_for_testing();

  private:
    void calculate_primitives();
    void calculate_extremity_primitives(double circle_radius);
    void calculate_exercise_primitives(double min_confidence_threshold);
    static LandmarkArray convert_data_to_array(const LandmarkMap& raw_body_data);

    std::shared_ptr<const LandmarkMap> data_;
    std::unordered_map<std::string, bool> primitives_;
    PrimitiveNames used_primitives_;
    std::shared_ptr<const ClassState> state_;
    LandmarkArray landmark_array_;
};

}  // namespace vantor
