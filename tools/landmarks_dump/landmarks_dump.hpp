#pragma once
// What the landmark dump programs share: their command line (options with a value, flags, then
// image files or one video file), reading the footage, and printing one JSON document
// {"frames": [...]} on standard output. Exit status 0; 2 on a wrong command line (the problem
// and the usage on standard error); 1 on an error (with its causes).

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantor::landmarks_dump {

// An option that takes a value; no values listed: any value.
struct ValueOption {
    std::string name;
    std::vector<std::string> values;
};

struct Program {
    std::string name;
    std::string usage;  // what follows "usage: " on its line
    std::vector<ValueOption> value_options;
    std::vector<std::string> flags;
};

struct Arguments {
    std::map<std::string, std::string> values;  // the value options given
    std::set<std::string> flags;                // the flags given
    std::vector<std::string> inputs;
    // Whether every input is an image (otherwise it is one video file).
    bool images = false;

    // The value given for `option`, or `otherwise`.
    std::string value(const std::string& option, const std::string& otherwise) const;
    // Whether the frames are independent pictures: --mode static|video, else images are.
    bool static_mode() const;
};

// A wrong command line found by a program's own set-up (a file it cannot write, say).
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One frame of the footage: its source (the image file, or the frame's index in the video),
// its sample name (the file's stem, or <video stem>_<index>) and the picture (8-bit BGR).
struct Frame {
    std::string source;
    std::string sample_name;
    cv::Mat bgr;
};

// What a program does with the footage: the JSON of each frame, and a last step after the
// last frame (may be empty).
struct Dumper {
    std::function<nlohmann::ordered_json(const Frame&)> frame;
    std::function<void()> finish;
};

// The frame as 8-bit RGB, the trackers' input.
cv::Mat to_rgb(const cv::Mat& bgr);

// Parses the command line, reads the footage, builds the program's dumper with `setup`, runs it
// on every frame and prints the frames. Returns the exit status.
int run(const Program& program, int argc, char** argv,
        const std::function<Dumper(const Arguments&)>& setup);

}  // namespace vantor::landmarks_dump
