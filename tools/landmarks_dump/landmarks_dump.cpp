/*
 * Drives the landmark dump programs: run parses the command line against the Program, opens the
 * footage, passes the parsed Arguments to the program's setup and feeds each frame to the returned
 * Dumper. Footage sets Arguments::images before setup runs, which static_mode needs when --mode is
 * absent. All frames are collected into one JSON array, which is printed only after finish
 * succeeds. A UsageError exits with 2 and the usage line; any other exception exits with 1.
 */
#include "landmarks_dump.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <optional>

#include "core/errors.hpp"

namespace vantor::landmarks_dump {

namespace {

// Value options and flags match by exact name, and a repeated value option keeps its last value.
// Any argument not starting with "--", even "-x", counts as an input.
Arguments parse(const Program& program, int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto option = std::find_if(program.value_options.begin(), program.value_options.end(),
                                         [&](const ValueOption& o) { return o.name == arg; });
        if (option != program.value_options.end()) {
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            const std::string value = argv[++i];
            const auto& allowed = option->values;
            if (!allowed.empty() &&
                std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
                throw UsageError("unknown " + arg + " value \"" + value + "\"");
            }
            arguments.values[arg] = value;
        } else if (std::find(program.flags.begin(), program.flags.end(), arg) !=
                   program.flags.end()) {
            arguments.flags.insert(arg);
        } else if (arg.starts_with("--")) {
            throw UsageError("unknown option " + arg);
        } else {
            arguments.inputs.push_back(arg);
        }
    }
    if (arguments.inputs.empty()) throw UsageError("no input given");
    // Every input must be an existing regular file before anything is decoded, so a directory or a
    // missing path is a usage error.
    for (const auto& file : arguments.inputs) {
        if (!std::filesystem::is_regular_file(file)) throw UsageError("no such file " + file);
    }
    return arguments;
}

// The footage: every input read as an image, or else the one input opened as a video.
class Footage {
  public:
    // Every input is first tried as an image, and a video is tried only when one fails, which
    // needs exactly one input. Two files with one unreadable fail by naming it; a single file that
    // imread cannot decode is opened as a video.
    explicit Footage(Arguments& arguments) : inputs_(arguments.inputs) {
        for (const auto& file : inputs_) images_.push_back(cv::imread(file, cv::IMREAD_COLOR));
        arguments.images = std::all_of(images_.begin(), images_.end(),
                                       [](const cv::Mat& m) { return !m.empty(); });
        if (arguments.images) return;
        if (inputs_.size() != 1) {
            for (std::size_t i = 0; i < inputs_.size(); ++i) {
                if (images_[i].empty()) throw UsageError("cannot read image " + inputs_[i]);
            }
        }
        video_.emplace(inputs_[0]);
        if (!video_->isOpened()) throw UsageError("cannot read " + inputs_[0]);
    }

    nlohmann::ordered_json frames(const Dumper& dumper) {
        nlohmann::ordered_json frames = nlohmann::ordered_json::array();
        if (video_) {
            const std::string stem = std::filesystem::path(inputs_[0]).stem().string();
            cv::Mat picture;
            // Frames count from 0 in read order until read fails; frame 7 of walk.mp4 gets source
            // "7" and sample name walk_7.
            for (int index = 0; video_->read(picture); ++index) {
                const std::string number = std::to_string(index);
                frames.push_back(dumper.frame(Frame{number, stem + "_" + number, picture}));
            }
        } else {
            for (std::size_t i = 0; i < inputs_.size(); ++i) {
                const std::string stem = std::filesystem::path(inputs_[i]).stem().string();
                frames.push_back(dumper.frame(Frame{inputs_[i], stem, images_[i]}));
            }
        }
        return frames;
    }

  private:
    std::vector<std::string> inputs_;
    std::vector<cv::Mat> images_;
    std::optional<cv::VideoCapture> video_;
};

}  // namespace

std::string Arguments::value(const std::string& option, const std::string& otherwise) const {
    const auto found = values.find(option);
    return found == values.end() ? otherwise : found->second;
}

bool Arguments::static_mode() const {
    const auto found = values.find("--mode");
    // An explicit --mode wins; otherwise a video runs in video mode and images run in static mode.
    return found == values.end() ? images : found->second == "static";
}

cv::Mat to_rgb(const cv::Mat& bgr) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, bgr.channels() == 4 ? cv::COLOR_BGRA2RGB : cv::COLOR_BGR2RGB);
    return rgb;
}

int run(const Program& program, int argc, char** argv,
        const std::function<Dumper(const Arguments&)>& setup) {
    try {
        Arguments arguments = parse(program, argc, argv);
        Footage footage(arguments);
        // setup runs after Footage, so Arguments::images is already set. A UsageError it throws,
        // such as for an unwritable CSV, is reported with the usage.
        const Dumper dumper = setup(arguments);
        nlohmann::ordered_json out;
        out["frames"] = footage.frames(dumper);
        // finish runs before printing, so a failure in it gives status 1 and no JSON.
        if (dumper.finish) dumper.finish();
        std::cout << out.dump() << "\n";
        return 0;
    } catch (const UsageError& e) {
        std::cerr << program.name << ": " << e.what() << "\n"
                  << "usage: " << program.usage << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << program.name << ": " << describe_exception(e) << "\n";
        return 1;
    }
}

}  // namespace vantor::landmarks_dump
