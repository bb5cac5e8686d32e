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
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/numeric.hpp"
#include "data_path.hpp"
#include "inference/mediapipe/pose_tracker.hpp"

namespace {

using vantor::mediapipe::PoseModelComplexity;
using vantor::mediapipe::PoseTracker;
using vantor::mediapipe::PoseTrackerOptions;

int usage(const std::string& problem) {
    std::cerr << "pose_landmarks_dump: " << problem << "\n"
              << "usage: pose_landmarks_dump [--mode static|video] [--model lite|full|heavy] "
                 "[--mirror] [--csv <file>] <image files... | one video file>\n";
    return 2;
}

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
        cv::Mat rgb;
        cv::cvtColor(bgr, rgb, bgr.channels() == 4 ? cv::COLOR_BGRA2RGB : cv::COLOR_BGR2RGB);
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

}  // namespace

int main(int argc, char** argv) {
    std::optional<bool> static_mode;
    PoseModelComplexity complexity = PoseModelComplexity::full;
    bool mirror = false;
    std::optional<std::string> csv_file;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mode" || arg == "--model" || arg == "--csv") {
            if (i + 1 >= argc) return usage(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--csv") {
                csv_file = value;
            } else if (arg == "--mode" && (value == "static" || value == "video")) {
                static_mode = value == "static";
            } else if (arg == "--model" && value == "lite") {
                complexity = PoseModelComplexity::lite;
            } else if (arg == "--model" && value == "full") {
                complexity = PoseModelComplexity::full;
            } else if (arg == "--model" && value == "heavy") {
                complexity = PoseModelComplexity::heavy;
            } else {
                return usage("unknown " + arg + " value \"" + value + "\"");
            }
        } else if (arg == "--mirror") {
            mirror = true;
        } else if (arg.starts_with("--")) {
            return usage("unknown option " + arg);
        } else {
            inputs.push_back(arg);
        }
    }
    if (inputs.empty()) return usage("no input given");
    for (const auto& file : inputs) {
        if (!std::filesystem::is_regular_file(file)) return usage("no such file " + file);
    }

    try {
        std::vector<cv::Mat> images;
        for (const auto& file : inputs) images.push_back(cv::imread(file, cv::IMREAD_COLOR));
        const bool all_images =
            std::all_of(images.begin(), images.end(), [](const cv::Mat& m) { return !m.empty(); });
        std::optional<cv::VideoCapture> video;
        if (!all_images) {
            if (inputs.size() != 1) {
                for (std::size_t i = 0; i < inputs.size(); ++i) {
                    if (images[i].empty()) return usage("cannot read image " + inputs[i]);
                }
            }
            video.emplace(inputs[0]);
            if (!video->isOpened()) return usage("cannot read " + inputs[0]);
        }
        std::optional<std::ofstream> csv;
        if (csv_file) {
            csv.emplace(*csv_file);
            if (!*csv) return usage("cannot write " + *csv_file);
        }

        PoseTrackerOptions options;
        options.static_image_mode = static_mode.value_or(all_images);
        options.smooth_landmarks = !options.static_image_mode;
        options.model_complexity = complexity;
        PoseTracker tracker(vantor::data_path() / "ml_models" / "mediapipe", options);
        Dump dump(tracker, mirror || csv.has_value(), csv ? &*csv : nullptr);

        nlohmann::ordered_json frames = nlohmann::ordered_json::array();
        if (video) {
            const std::string stem = std::filesystem::path(inputs[0]).stem().string();
            cv::Mat frame;
            for (int index = 0; video->read(frame); ++index) {
                frames.push_back(
                    dump.frame(std::to_string(index), stem + "_" + std::to_string(index), frame));
            }
        } else {
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                frames.push_back(dump.frame(
                    inputs[i], std::filesystem::path(inputs[i]).stem().string(), images[i]));
            }
        }
        if (csv && !csv->flush()) {
            std::cerr << "pose_landmarks_dump: cannot write " << *csv_file << "\n";
            return 1;
        }
        nlohmann::ordered_json out;
        out["frames"] = std::move(frames);
        std::cout << out.dump() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "pose_landmarks_dump: " << vantor::describe_exception(e) << "\n";
        return 1;
    }
}
