// Prints the pose the pose tracker finds in image files or in the frames of one video, as one
// JSON document on standard output, for checking tracking accuracy on any footage:
//   pose_landmarks_dump [--mode static|video] [--model lite|full|heavy] [--mirror]
//                       [--csv <file>] <images... | video>
// Each frame gives {"source", "landmarks"}: 33 points [x, y, z, visibility] with x, y
// normalised to the frame, or null when nobody was found. The mode defaults to static for
// images and to video for a video file; --mirror flips each frame left to right first.
// --csv also writes one pose-sample row per frame with a pose to <file>, as the pose classifier
// reads them: the source's name, then x, y, z of the 33 points, x and y in pixels of the
// mirrored frame (so --csv implies --mirror, the convention of the live camera).
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "data_path.hpp"
#include "inference/mediapipe/pose_tracker.hpp"
#include "landmarks_dump.hpp"

namespace {

using vantor::mediapipe::PoseModelComplexity;
using vantor::mediapipe::PoseTracker;
using vantor::mediapipe::PoseTrackerOptions;
namespace dump = vantor::landmarks_dump;

// A CSV field: quoted (with doubled quotes) when it holds a separator, quote or line break.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

class Dump {
  public:
    Dump(PoseTracker& tracker, bool mirror, std::ofstream* csv)
        : tracker_(tracker), mirror_(mirror), csv_(csv) {}

    nlohmann::ordered_json frame(const std::string& source, const std::string& sample_name,
                                 const cv::Mat& bgr) {
        cv::Mat rgb = dump::to_rgb(bgr);
        if (mirror_) cv::flip(rgb, rgb, 1);
        const auto pose = tracker_.process(rgb);
        nlohmann::ordered_json landmarks = nullptr;
        if (pose) {
            landmarks = nlohmann::ordered_json::array();
            for (const auto& p : pose->landmarks) {
                landmarks.push_back({p.x, p.y, p.z, p.visibility});
            }
            if (csv_) {
                *csv_ << csv_field(sample_name);
                for (const auto& p : pose->landmarks) {
                    for (double v : {p.x * rgb.cols, p.y * rgb.rows, p.z}) {
                        *csv_ << ',' << vantor::format_real(v);
                    }
                }
                *csv_ << "\n";
            }
        }
        return {{"source", source}, {"landmarks", std::move(landmarks)}};
    }

  private:
    PoseTracker& tracker_;
    bool mirror_;
    std::ofstream* csv_;
};

// What one run holds: the CSV file (if asked for), the tracker and the dump writing to both.
struct Session {
    std::optional<std::ofstream> csv;
    std::optional<PoseTracker> tracker;
    std::optional<Dump> dump;
};

}  // namespace

int main(int argc, char** argv) {
    const dump::Program program{
        "pose_landmarks_dump",
        "pose_landmarks_dump [--mode static|video] [--model lite|full|heavy] [--mirror] "
        "[--csv <file>] <image files... | one video file>",
        {{"--mode", {"static", "video"}}, {"--model", {"lite", "full", "heavy"}}, {"--csv", {}}},
        {"--mirror"}};
    return dump::run(program, argc, argv, [](const dump::Arguments& arguments) {
        PoseModelComplexity complexity = PoseModelComplexity::full;
        const std::string model = arguments.value("--model", "full");
        if (model == "lite") {
            complexity = PoseModelComplexity::lite;
        } else if (model == "heavy") {
            complexity = PoseModelComplexity::heavy;
        }
        const std::string csv_file = arguments.value("--csv", "");
        auto session = std::make_shared<Session>();
        auto& csv = session->csv;
        if (arguments.values.contains("--csv")) {
            csv.emplace(csv_file);
            if (!*csv) throw dump::UsageError("cannot write " + csv_file);
        }

        PoseTrackerOptions options;
        options.static_image_mode = arguments.static_mode();
        options.smooth_landmarks = !options.static_image_mode;
        options.model_complexity = complexity;
        PoseTracker& tracker =
            session->tracker.emplace(vantor::data_path() / "ml_models" / "mediapipe", options);
        const bool mirror = arguments.flags.contains("--mirror");
        session->dump.emplace(tracker, mirror || csv.has_value(), csv ? &*csv : nullptr);

        return dump::Dumper{[session](const dump::Frame& frame) {
                                return session->dump->frame(frame.source, frame.sample_name,
                                                            frame.bgr);
                            },
                            [session, csv_file] {
                                if (session->csv && !session->csv->flush()) {
                                    throw vantor::RuntimeError("cannot write " + csv_file);
                                }
                            }};
    });
}
