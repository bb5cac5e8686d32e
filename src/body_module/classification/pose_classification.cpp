/*
 * Classifies a pose by its nearest recorded samples. Sample CSV files under
 * data_path()/ml_models/body/<mode>/ are parsed, and each row is turned into 33 landmarks and,
 * through FullBodyPoseEmbedder, into a normalised embedding of joint-to-joint vectors. At
 * classification time the live landmarks go through the same embedder. Every sample of a used
 * class is ranked by weighted Euclidean distance, and the ten nearest each cast one vote for their
 * class. The mode setting is read on each call to choose between the equipment and no-equipment
 * sample sets.
 */
#include "body_module/classification/pose_classification.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <utility>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "data_path.hpp"
#include "tools/config.hpp"

namespace vantor {

namespace {

// The 33 names in pose-model order, used only to find rows by name; the fixed indices elsewhere
// (11 and 12 for the shoulders, 23 and 24 for the hips) must agree with it.
const std::vector<std::string>& pose_landmark_names() {
    static const std::vector<std::string> names = {
        "nose",          "left_eye_inner",  "left_eye",        "left_eye_outer", "right_eye_inner",
        "right_eye",     "right_eye_outer", "left_ear",        "right_ear",      "mouth_left",
        "mouth_right",   "left_shoulder",   "right_shoulder",  "left_elbow",     "right_elbow",
        "left_wrist",    "right_wrist",     "left_pinky_1",    "right_pinky_1",  "left_index_1",
        "right_index_1", "left_thumb_2",    "right_thumb_2",   "left_hip",       "right_hip",
        "left_knee",     "right_knee",      "left_ankle",      "right_ankle",    "left_heel",
        "right_heel",    "left_foot_index", "right_foot_index"};
    return names;
}

// The joint pairs of embedding rows 1 to 18 (row 0 joins the hip and shoulder midpoints). The
// ankle pair stands twice, so it weighs twice in every distance.
constexpr std::array<std::pair<const char*, const char*>, 18> kEmbeddingPairs = {{
    {"left_hip", "left_knee"},
    {"right_hip", "right_knee"},
    {"left_knee", "left_ankle"},
    {"right_knee", "right_ankle"},
    {"left_shoulder", "left_knee"},
    {"right_shoulder", "right_knee"},
    {"left_ankle", "right_ankle"},
    {"left_shoulder", "left_elbow"},
    {"right_shoulder", "right_elbow"},
    {"left_elbow", "left_knee"},
    {"right_elbow", "right_knee"},
    {"left_hip", "left_ankle"},
    {"right_hip", "right_ankle"},
    {"left_shoulder", "left_ankle"},
    {"right_shoulder", "right_ankle"},
    {"left_shoulder", "right_shoulder"},
    {"left_knee", "right_knee"},
    {"left_ankle", "right_ankle"},
}};

// How many nearest samples vote in each classification.
constexpr std::size_t kNeighbours = 10;
// z differences are scaled by 0.2 before squaring, so depth counts 0.04 as much as x or y.
constexpr double kZWeight = 0.2;

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// For example, {"squat", "plank"} becomes ['squat', 'plank'], the form printed when samples load.
std::string quoted_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += "'" + names[i] + "'";
    }
    return out + "]";
}

// Never returns, so the parsing code can call it where a value would otherwise be needed.
[[noreturn]] void bad_row(const std::filesystem::path& file, std::size_t line,
                          const std::string& reason) {
    throw ValueError(std::vector<std::string>{"Bad pose sample in ", file.string(), " line ",
                                              std::to_string(line), ": ", reason});
}

struct CsvRow {
    std::size_t line = 0;  // where the row starts, from 1
    std::vector<std::string> fields;
};

// Only spaces and tabs count as blank; an empty view is blank too.
bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Comma-separated rows with double-quote quoting ("" inside quotes is one quote; a quoted field
// may hold commas and line breaks). Rows that are empty or only spaces are left out.
std::vector<CsvRow> parse_csv(const std::string& text, const std::filesystem::path& file) {
    std::vector<CsvRow> rows;
    std::size_t pos = 0;
    std::size_t line = 1;
    const std::size_t n = text.size();
    // Treats \r and \n alike; the code that consumes a break takes \r\n as one.
    auto at_line_end = [&](std::size_t p) { return p >= n || text[p] == '\n' || text[p] == '\r'; };
    while (pos < n) {
        // A blank physical line is no row.
        std::size_t end = pos;
        while (!at_line_end(end)) ++end;
        // Blankness is judged on the physical line only; a line that opens a quoted field holds a
        // quote and so is never blank.
        if (is_blank(std::string_view(text).substr(pos, end - pos))) {
            pos = end;
            if (pos < n) {
                if (text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') ++pos;
                ++pos;
                ++line;
            }
            continue;
        }
        CsvRow row;
        // The line the row starts on, kept for error messages even when quoted fields span several
        // lines.
        row.line = line;
        std::string field;
        bool row_done = false;
        while (!row_done) {
            field.clear();
            if (pos < n && text[pos] == '"') {
                ++pos;
                bool closed = false;
                while (pos < n) {
                    const char c = text[pos];
                    if (c == '"') {
                        // Two quotes inside a quoted field make one literal quote: "a""b" reads as
                        // a"b.
                        if (pos + 1 < n && text[pos + 1] == '"') {
                            field += '"';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        closed = true;
                        break;
                    }
                    // Breaks inside quotes stay in the field; line counts a \n and a lone \r, so
                    // \r\n is counted once.
                    if (c == '\n' || (c == '\r' && (pos + 1 >= n || text[pos + 1] != '\n'))) {
                        ++line;
                    }
                    field += c;
                    ++pos;
                }
                if (!closed) bad_row(file, row.line, "a quoted field is not closed");
                // Only a comma or a line end may follow the closing quote, so "1"2 is rejected.
                if (!at_line_end(pos) && text[pos] != ',') {
                    bad_row(file, row.line, "text after a closing quote");
                }
            } else {
                while (!at_line_end(pos) && text[pos] != ',') field += text[pos++];
            }
            // Empty fields are kept, so "a," gives two fields, and each row has at least one
            // field.
            row.fields.push_back(field);
            if (pos < n && text[pos] == ',') {
                ++pos;
            } else {
                row_done = true;
                if (pos < n) {
                    if (text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') ++pos;
                    ++pos;
                    ++line;
                }
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

// ---- FullBodyPoseEmbedder --------------------------------------------------------------------

FullBodyPoseEmbedder::FullBodyPoseEmbedder() : landmark_names_(pose_landmark_names()) {}

// The position of `name` in the pose order, which is its row in a landmark array.
std::size_t FullBodyPoseEmbedder::row_of(const std::string& name) const {
    const auto it = std::find(landmark_names_.begin(), landmark_names_.end(), name);
    return static_cast<std::size_t>(std::distance(landmark_names_.begin(), it));
}

// The size is the larger of the torso length times the factor and the farthest landmark's x-y
// distance from the hip midpoint, with z ignored; for example, a torso of 40 with factor 2 gives
// 80, and a wrist 95 away raises it to 95.
float FullBodyPoseEmbedder::get_pose_size(const LandmarkArray& landmarks, float torso_size_factor) {
    const auto& lh = landmarks[23];
    const auto& rh = landmarks[24];
    const auto& ls = landmarks[11];
    const auto& rs = landmarks[12];
    const float hip_x = (lh[0] + rh[0]) * 0.5F;
    const float hip_y = (lh[1] + rh[1]) * 0.5F;
    const float sh_x = (ls[0] + rs[0]) * 0.5F;
    const float sh_y = (ls[1] + rs[1]) * 0.5F;
    const float torso_size = std::hypot(sh_x - hip_x, sh_y - hip_y);
    float max_dist = 0.0F;
    for (const auto& row : landmarks) {
        const float d = std::hypot(row[0] - hip_x, row[1] - hip_y);
        // A non-finite row makes the size non-finite rather than being skipped by max.
        if (!std::isfinite(d)) return std::numeric_limits<float>::quiet_NaN();
        max_dist = std::max(max_dist, d);
    }
    return std::max(torso_size * torso_size_factor, max_dist);
}

std::optional<LandmarkArray> FullBodyPoseEmbedder::normalisation(
    const LandmarkArray& landmarks) const {
    // Fewer than 33 rows throws; extra rows, such as the extremities, are normalised along with
    // the rest.
    if (landmarks.size() < kPoseLandmarkCount) {
        throw ValueError(std::vector<std::string>{"A pose needs at least 33 landmarks, got ",
                                                  std::to_string(landmarks.size())});
    }
    LandmarkArray out = landmarks;
    const auto& lh = landmarks[23];
    const auto& rh = landmarks[24];
    // Every coordinate, z included, is shifted so that the hip midpoint becomes the origin.
    const std::array<float, 3> centre = {(lh[0] + rh[0]) * 0.5F, (lh[1] + rh[1]) * 0.5F,
                                         (lh[2] + rh[2]) * 0.5F};
    for (auto& row : out) {
        for (int k = 0; k < 3; ++k) row[k] -= centre[k];
    }
    const float size = get_pose_size(out, torso_size_factor_);
    // A zero, negative or non-finite size, for example from a NaN row, gives no result instead of
    // being divided by.
    if (!std::isfinite(size) || size <= 0.0F) return std::nullopt;
    for (auto& row : out) {
        // Scales so that the pose size becomes 100: with a size of 80, a point 40 right of the
        // hips moves to 50.
        for (int k = 0; k < 3; ++k) row[k] = row[k] / size * 100.0F;
    }
    return out;
}

std::array<float, 3> FullBodyPoseEmbedder::get_average(const LandmarkArray& landmarks,
                                                       const std::string& name_from,
                                                       const std::string& name_to) const {
    const auto& a = landmarks[row_of(name_from)];
    const auto& b = landmarks[row_of(name_to)];
    return {(a[0] + b[0]) * 0.5F, (a[1] + b[1]) * 0.5F, (a[2] + b[2]) * 0.5F};
}

std::array<float, 3> FullBodyPoseEmbedder::get_distance_by_name(const LandmarkArray& landmarks,
                                                                const std::string& name_from,
                                                                const std::string& name_to) const {
    const auto& a = landmarks[row_of(name_from)];
    const auto& b = landmarks[row_of(name_to)];
    return {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
}

PoseEmbedding FullBodyPoseEmbedder::convert_to_vector(const LandmarkArray& landmarks) const {
    PoseEmbedding embedding{};
    const auto hips = get_average(landmarks, "left_hip", "right_hip");
    const auto shoulders = get_average(landmarks, "left_shoulder", "right_shoulder");
    // Row 0 runs from the hip midpoint to the shoulder midpoint; rows 1 to 18 follow
    // kEmbeddingPairs in order.
    embedding[0] = {shoulders[0] - hips[0], shoulders[1] - hips[1], shoulders[2] - hips[2]};
    for (std::size_t r = 0; r < kEmbeddingPairs.size(); ++r) {
        embedding[r + 1] =
            get_distance_by_name(landmarks, kEmbeddingPairs[r].first, kEmbeddingPairs[r].second);
    }
    return embedding;
}

std::optional<PoseEmbedding> FullBodyPoseEmbedder::operator()(
    const LandmarkArray& landmarks) const {
    const auto normalised = normalisation(landmarks);
    if (!normalised) return std::nullopt;
    const PoseEmbedding embedding = convert_to_vector(*normalised);
    // z is not bounded by the pose size, so the finished embedding is checked for non-finite
    // values as well.
    for (const auto& row : embedding) {
        for (const float v : row) {
            if (!std::isfinite(v)) return std::nullopt;
        }
    }
    return embedding;
}

// ---- sample files ----------------------------------------------------------------------------

std::string pose_class_of_file(const std::string& file_name) {
    // Drops the last four characters, the ".csv" the callers have checked for; a name shorter than
    // four gives an empty stem.
    std::string stem = file_name.substr(0, file_name.size() >= 4 ? file_name.size() - 4 : 0);
    const std::string marker = "_calibrated";
    // Every "_calibrated" is removed and the search resumes where it was cut, so
    // "squat_calibrated.csv" yields the class "squat".
    for (auto at = stem.find(marker); at != std::string::npos; at = stem.find(marker, at)) {
        stem.erase(at, marker.size());
    }
    return stem;
}

std::vector<PoseSample> read_pose_sample_file(const std::filesystem::path& file,
                                              const std::string& class_name,
                                              const FullBodyPoseEmbedder& embedder) {
    // Read as one block so that quoted fields may span lines; a file that cannot be opened is a
    // FileNotFoundError.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw FileNotFoundError(std::vector<std::string>{"Missing data file: ", file.string()});
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        throw RuntimeError(std::vector<std::string>{"Cannot read ", file.string()});
    }
    std::vector<PoseSample> samples;
    const auto rows = parse_csv(buffer.str(), file);
    samples.reserve(rows.size());
    for (const auto& row : rows) {
        // Exactly a name and 33 x, y, z triples, 100 fields in all; every row has at least one
        // field, so the count in the message cannot wrap.
        if (row.fields.size() != 1 + 3 * kPoseLandmarkCount) {
            bad_row(file, row.line,
                    "expected a name and 99 numbers, got " + std::to_string(row.fields.size() - 1) +
                        " numbers");
        }
        LandmarkArray landmarks(kPoseLandmarkCount);
        for (std::size_t f = 1; f < row.fields.size(); ++f) {
            const auto value = parse_real(row.fields[f]);
            // Fields are reported 1-based, counting the name, so the first x is field 2.
            if (!value) {
                bad_row(file, row.line,
                        "field " + std::to_string(f + 1) + " is not a number: \"" + row.fields[f] +
                            "\"");
            }
            // Values must fit a float because landmarks are stored as floats; 1e39 is rejected
            // here.
            if (!std::isfinite(*value) ||
                std::fabs(*value) > static_cast<double>(std::numeric_limits<float>::max())) {
                bad_row(file, row.line,
                        "field " + std::to_string(f + 1) + " is out of range: \"" + row.fields[f] +
                            "\"");
            }
            // Field f fills row (f-1)/3, column (f-1)%3: field index 4 is the x of row 1,
            // left_eye_inner.
            landmarks[(f - 1) / 3][(f - 1) % 3] = static_cast<float>(*value);
        }
        const auto embedding = embedder(landmarks);
        // Every rejection by the embedder is reported with this one message.
        if (!embedding) bad_row(file, row.line, "the pose size is 0");
        // The row's first field is kept as the sample's name; its class comes from the file name.
        samples.push_back(PoseSample{row.fields[0], std::move(landmarks), class_name, *embedding});
    }
    return samples;
}

// ---- PoseClassification ----------------------------------------------------------------------

PoseClassification::PoseClassification(
    const std::optional<std::unordered_set<std::string>>& used_exercises) {
    // Both modes are loaded whatever the current mode, because the mode is read again on every
    // classification; the selected class lists end up describing the equipment folder, which is
    // loaded last.
    no_equipment_pose_samples_ = load_samples("no_equipment", pose_embedder_, used_exercises);
    equipment_pose_samples_ = load_samples("equipment", pose_embedder_, used_exercises);
}

// Takes ready samples: no files are read and the selected class lists are left as they were.
PoseClassification::PoseClassification(std::vector<PoseSample> no_equipment_samples,
                                       std::vector<PoseSample> equipment_samples)
    : no_equipment_pose_samples_(std::move(no_equipment_samples)),
      equipment_pose_samples_(std::move(equipment_samples)) {}

std::vector<PoseSample> PoseClassification::load_samples(
    const std::string& exercise_mode, const FullBodyPoseEmbedder& pose_embedder,
    const std::optional<std::unordered_set<std::string>>& used_exercises) {
    namespace fs = std::filesystem;
    const fs::path folder = data_path() / "ml_models" / "body" / exercise_mode;
    std::error_code ec;
    // An error during the check counts as missing, so a folder that cannot be inspected also gives
    // FileNotFoundError.
    if (!fs::is_directory(folder, ec)) {
        throw FileNotFoundError(std::vector<std::string>{"Missing data file: ", folder.string()});
    }
    // Folder-listing order on purpose: it is the order the samples were always taken in.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Only names ending in ".csv", with that exact case, are sample files.
        if (!ends_with(name, ".csv")) continue;
        // The filter compares the whole stem, so "squat_calibrated.csv" needs "squat_calibrated"
        // in the used set.
        if (used_exercises && !used_exercises->contains(name.substr(0, name.size() - 4))) {
            continue;
        }
        files.push_back(name);
    }
    // Both lists are rebuilt on each call: files squat.csv and plank.csv give ['squat', 'plank',
    // 'squat_calibrated', 'plank_calibrated'].
    selected_pose_classes.clear();
    selected_pose_classes_calibrated.clear();
    for (const auto& name : files) {
        const std::string stem = name.substr(0, name.size() - 4);
        selected_pose_classes.push_back(stem);
        selected_pose_classes_calibrated.push_back(stem + "_calibrated");
    }
    selected_pose_classes.insert(selected_pose_classes.end(),
                                 selected_pose_classes_calibrated.begin(),
                                 selected_pose_classes_calibrated.end());
    std::cout << "Pose Classes for " << exercise_mode
              << " mode: " << quoted_list(selected_pose_classes) << std::endl;

    std::vector<PoseSample> samples;
    // Samples are appended file by file in listing order, which fixes the tie order at
    // classification; one bad file fails the whole load.
    for (const auto& name : files) {
        auto file_samples =
            read_pose_sample_file(folder / name, pose_class_of_file(name), pose_embedder);
        std::move(file_samples.begin(), file_samples.end(), std::back_inserter(samples));
    }
    std::cout << "Number of samples for " << exercise_mode << " mode: " << samples.size()
              << std::endl;
    return samples;
}

std::optional<VoteMap> PoseClassification::operator()(
    const LandmarkArray& pose_landmarks, std::unordered_set<std::string>* used_primitives) const {
    // Read on every call, so a mode change takes effect on the next frame; any value other than
    // the string "equipment" selects the no-equipment samples.
    const auto mode = Config::instance().get_data("modules/body/mode");
    const bool equipment = mode.is_string() && mode.get_ref<const std::string&>() == "equipment";
    const auto& samples = equipment ? equipment_pose_samples_ : no_equipment_pose_samples_;

    const auto live = pose_embedder_(pose_landmarks);
    if (!live) return std::nullopt;
    // "idle" joins the caller's used set only once the live pose embeds, and before the filter
    // below, so "idle" samples always take part.
    if (used_primitives != nullptr) used_primitives->insert("idle");

    // (distance, index among the participating samples): ordering by both is the stable order
    // by distance, so an earlier-loaded sample wins a tie.
    std::vector<std::pair<double, std::size_t>> distances;
    std::vector<const PoseSample*> participants;
    distances.reserve(samples.size());
    participants.reserve(samples.size());
    for (const auto& sample : samples) {
        if (used_primitives != nullptr && !used_primitives->contains(sample.class_name)) continue;
        double sum = 0.0;
        for (std::size_t r = 0; r < sample.embedding.size(); ++r) {
            const double dx = static_cast<double>(sample.embedding[r][0]) - (*live)[r][0];
            const double dy = static_cast<double>(sample.embedding[r][1]) - (*live)[r][1];
            const double dz =
                kZWeight * (static_cast<double>(sample.embedding[r][2]) - (*live)[r][2]);
            // Squared difference per component: a row differing by (3, 4, 10) adds 9 + 16 + 4,
            // since its z difference becomes 2.
            sum += dx * dx + dy * dy + dz * dz;
        }
        distances.emplace_back(std::sqrt(sum), participants.size());
        participants.push_back(&sample);
    }
    // Fewer than ten samples give fewer votes; no samples give an empty map, which differs from no
    // value.
    const std::size_t keep = std::min(kNeighbours, distances.size());
    std::partial_sort(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(keep),
                      distances.end());
    VoteMap votes;
    // Each kept neighbour adds one vote, so the votes total `keep`, for example 7 squat and 3
    // idle.
    for (std::size_t i = 0; i < keep; ++i) ++votes[participants[distances[i].second]->class_name];
    return votes;
}

}  // namespace vantor
