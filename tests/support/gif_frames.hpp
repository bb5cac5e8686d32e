#pragma once
// The frames of a GIF, in order; shared by the tests and the hand tracker benchmark (so it uses
// no test framework).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <random>
#include <string>
#include <vector>

namespace vantor::testing {

// The GIF's frames as BGR images, in order. OpenCV reads them when its video backend knows
// GIF; otherwise ImageMagick's convert splits them into PNGs in a temporary folder. Empty when
// neither works.
inline std::vector<cv::Mat> read_gif_frames(const std::filesystem::path& gif) {
    std::vector<cv::Mat> frames;
    {
        cv::VideoCapture capture(gif.string());
        cv::Mat frame;
        while (capture.isOpened() && capture.read(frame)) frames.push_back(frame.clone());
    }
    if (!frames.empty()) return frames;
    namespace fs = std::filesystem;
    std::random_device rd;
    const fs::path dir =
        fs::temp_directory_path() / ("vantor-gif-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
    const std::string command = "convert '" + gif.string() + "' -coalesce '" +
                                (dir / "frame_%04d.png").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
        for (int i = 0;; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%04d.png", i);
            const fs::path file = dir / name;
            if (!fs::exists(file)) break;
            frames.push_back(cv::imread(file.string(), cv::IMREAD_COLOR));
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return frames;
}

}  // namespace vantor::testing
