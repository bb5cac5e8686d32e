#pragma once
// Exercise states from recorded poses: the embedder turns 33 pose landmarks into 19 difference
// vectors independent of where the person stands and how large they appear; the classifier
// compares a live embedding with the recorded samples of the current exercise mode and answers
// how many of the 10 nearest samples belong to each class.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantor {

// Rows of (x, y, z): the 33 pose landmarks in pose index order, possibly followed by more rows
// (which count only towards the pose size).
using LandmarkArray = std::vector<std::array<float, 3>>;
// 19 difference vectors (x, y, z) between body joints of a normalised pose.
using PoseEmbedding = std::array<std::array<float, 3>, 19>;
// Class name to the number of votes among the nearest samples (1 to 10).
using VoteMap = std::unordered_map<std::string, int>;

inline constexpr std::size_t kPoseLandmarkCount = 33;

class FullBodyPoseEmbedder {
  public:
    FullBodyPoseEmbedder();

    // The embedding of a landmark array of at least 33 rows (ValueError otherwise); the array
    // is not changed. No value when the pose cannot be normalised: a pose size of 0 or not
    // finite, or a non-finite number in the result (a non-finite coordinate among the rows
    // used).
    std::optional<PoseEmbedding> operator()(const LandmarkArray& landmarks) const;

    // The hip-centred pose scaled to a pose size of 100; no value as above.
    std::optional<LandmarkArray> normalisation(const LandmarkArray& landmarks) const;
    // The larger of the torso size times `torso_size_factor` and the largest x-y distance of
    // any row from the hip midpoint.
    static float get_pose_size(const LandmarkArray& landmarks, float torso_size_factor);

    float torso_size_factor() const { return torso_size_factor_; }
    const std::vector<std::string>& landmark_names() const { return landmark_names_; }

  private:
    PoseEmbedding convert_to_vector(const LandmarkArray& landmarks) const;
    std::size_t row_of(const std::string& name) const;
    std::array<float, 3> get_average(const LandmarkArray& landmarks, const std::string& name_from,
                                     const std::string& name_to) const;
    std::array<float, 3> get_distance_by_name(const LandmarkArray& landmarks,
                                              const std::string& name_from,
                                              const std::string& name_to) const;

    float torso_size_factor_ = 2.5F;
    std::vector<std::string> landmark_names_;
};

// One recorded pose: fixed once loaded.
struct PoseSample {
    std::string name;
    LandmarkArray landmarks;  // 33 rows
    std::string class_name;
    PoseEmbedding embedding;
};

class PoseClassification {
  public:
    // Loads and embeds the samples of "no_equipment", then of "equipment", from
    // data_path()/ml_models/body/<mode>, printing a class line and a count line per mode.
    // `used_exercises`, when given, limits the files to those stems. Any unreadable folder,
    // file or row fails the construction (FileNotFoundError for a missing folder, ValueError
    // naming file, line and reason for a bad row).
    explicit PoseClassification(
        const std::optional<std::unordered_set<std::string>>& used_exercises = std::nullopt);
    // Samples given directly (tests, tools): nothing is read or printed.
    PoseClassification(std::vector<PoseSample> no_equipment_samples,
                       std::vector<PoseSample> equipment_samples);

    // The samples of one mode, files in folder-listing order, rows in file order.
    std::vector<PoseSample> load_samples(
        const std::string& exercise_mode, const FullBodyPoseEmbedder& pose_embedder,
        const std::optional<std::unordered_set<std::string>>& used_exercises);

    // The vote of the 10 samples nearest to the pose, among the samples of the mode that
    // "modules/body/mode" names now ("equipment", else "no_equipment"). With `used_primitives`
    // "idle" is inserted into that set and only samples of its classes vote. No value, and
    // the set untouched, when the pose cannot be embedded (see FullBodyPoseEmbedder).
    std::optional<VoteMap> operator()(
        const LandmarkArray& pose_landmarks,
        std::unordered_set<std::string>* used_primitives = nullptr) const;

    const std::vector<PoseSample>& no_equipment_pose_samples() const {
        return no_equipment_pose_samples_;
    }
    const std::vector<PoseSample>& equipment_pose_samples() const {
        return equipment_pose_samples_;
    }
    const FullBodyPoseEmbedder& pose_embedder() const { return pose_embedder_; }

    // Rebuilt by every load; only the printed class line uses them.
    std::vector<std::string> selected_pose_classes;
    std::vector<std::string> selected_pose_classes_calibrated;

  private:
    FullBodyPoseEmbedder pose_embedder_;
    std::vector<PoseSample> no_equipment_pose_samples_;
    std::vector<PoseSample> equipment_pose_samples_;
};

// The samples of one CSV file (rows of a name and 99 numbers, double-quote quoting, blank rows
// skipped), embedded with `embedder`; ValueError naming the file, line and reason for a bad row.
std::vector<PoseSample> read_pose_sample_file(const std::filesystem::path& file,
                                              const std::string& class_name,
                                              const FullBodyPoseEmbedder& embedder);

// The class of a sample file name: the name without ".csv", every "_calibrated" removed.
std::string pose_class_of_file(const std::string& file_name);

}  // namespace vantor
