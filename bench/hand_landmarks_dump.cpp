// Prints the hands the hand tracker finds in image files or in the frames of one video, as one
// JSON document on standard output, for checking tracking accuracy on any footage:
//   hand_landmarks_dump [--mode static|video] [--model full|lite] [--order beside|sequential]
//                       <images... | video>
// The input is used as it is (not mirrored). The mode defaults to static for images and to
// video for a video file. The order says whether the palm detector runs beside the tracked
// hands (the default) or after them; the output is the same either way.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "data_path.hpp"
#include "inference/mediapipe/hand/hand_tracker.hpp"

namespace {

using vantor::mediapipe::HandModelComplexity;
using vantor::mediapipe::HandTracker;
using vantor::mediapipe::HandTrackerOptions;

// Prints the problem and the usage line to standard error and returns 2, which `main` passes on as
// its exit status; failures after the arguments are accepted return 1 instead.
int usage(const std::string& problem) {
    std::cerr << "hand_landmarks_dump: " << problem << "\n"
              << "usage: hand_landmarks_dump [--mode static|video] [--model full|lite] "
                 "[--order beside|sequential] <image files... | one video file>\n";
    return 2;
}

// Converts the frame to RGB and runs the tracker once on it. The result has one entry per hand
// found, with its label, handedness score and landmarks as [x, y, z] triples; `hands` stays an
// empty array when no hand is found.
nlohmann::ordered_json frame_json(const std::string& source, HandTracker& tracker,
                                  const cv::Mat& bgr) {
    cv::Mat rgb;
    // Four-channel frames are taken as BGRA and others as BGR, so both kinds reach the tracker as
    // three-channel RGB.
    cv::cvtColor(bgr, rgb, bgr.channels() == 4 ? cv::COLOR_BGRA2RGB : cv::COLOR_BGR2RGB);
    nlohmann::ordered_json hands = nlohmann::ordered_json::array();
    for (const auto& hand : tracker.process(rgb)) {
        nlohmann::ordered_json points = nlohmann::ordered_json::array();
        for (const auto& p : hand.landmarks) points.push_back({p.x, p.y, p.z});
        hands.push_back({{"label", hand.label},
                         {"score", hand.handedness_score},
                         {"landmarks", std::move(points)}});
    }
    return {{"source", source}, {"hands", std::move(hands)}};
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<bool> static_mode;
    HandModelComplexity complexity = HandModelComplexity::full;
    bool beside = true;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each of these options takes the next argument as its value. A missing value, or one
        // outside the option's list, ends the run with exit status 2.
        if (arg == "--mode" || arg == "--model" || arg == "--order") {
            if (i + 1 >= argc) return usage(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--mode" && (value == "static" || value == "video")) {
                static_mode = value == "static";
            } else if (arg == "--model" && (value == "full" || value == "lite")) {
                complexity =
                    value == "lite" ? HandModelComplexity::lite : HandModelComplexity::full;
            } else if (arg == "--order" && (value == "beside" || value == "sequential")) {
                beside = value == "beside";
            } else {
                return usage("unknown " + arg + " value \"" + value + "\"");
            }
        } else if (arg.starts_with("--")) {
            return usage("unknown option " + arg);
        } else {
            // Any argument not starting with "--" is an input, so a path that begins with "--" is
            // rejected as an unknown option.
            inputs.push_back(arg);
        }
    }
    if (inputs.empty()) return usage("no input given");
    // Every input is checked to exist before any of them is decoded.
    for (const auto& file : inputs) {
        if (!std::filesystem::is_regular_file(file)) return usage("no such file " + file);
    }

    try {
        std::vector<cv::Mat> images;
        // `imread` gives an empty matrix for a file it cannot decode; those empty matrices decide
        // between image mode and video mode below.
        for (const auto& file : inputs) images.push_back(cv::imread(file, cv::IMREAD_COLOR));
        const bool all_images =
            std::all_of(images.begin(), images.end(), [](const cv::Mat& m) { return !m.empty(); });
        std::optional<cv::VideoCapture> video;
        if (!all_images) {
            // With several inputs, each one must be an image: "a.jpg b.mp4" stops at b.mp4. Only a
            // lone input that is not an image is opened as a video.
            if (inputs.size() != 1) {
                for (std::size_t i = 0; i < inputs.size(); ++i) {
                    if (images[i].empty()) return usage("cannot read image " + inputs[i]);
                }
            }
            video.emplace(inputs[0]);
            if (!video->isOpened()) return usage("cannot read " + inputs[0]);
        }

        HandTrackerOptions options;
        // Without `--mode`, a list of images is tracked as independent stills, while a video is
        // tracked frame to frame.
        options.static_image_mode = static_mode.value_or(all_images);
        options.model_complexity = complexity;
        options.detect_beside_tracking = beside;
        HandTracker tracker(vantor::data_path() / "ml_models" / "mediapipe", options);

        nlohmann::ordered_json frames = nlohmann::ordered_json::array();
        if (video) {
            cv::Mat frame;
            // Video frames are named by their index, counting from 0, and reading stops at the
            // first frame that cannot be read.
            for (int index = 0; video->read(frame); ++index) {
                frames.push_back(frame_json(std::to_string(index), tracker, frame));
            }
        } else {
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                frames.push_back(frame_json(inputs[i], tracker, images[i]));
            }
        }
        nlohmann::ordered_json out;
        out["frames"] = std::move(frames);
        // The document is printed only once, after every frame is done. If a frame throws, nothing
        // reaches standard output and the exit status is 1.
        std::cout << out.dump() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "hand_landmarks_dump: " << vantor::describe_exception(e) << "\n";
        return 1;
    }
}
