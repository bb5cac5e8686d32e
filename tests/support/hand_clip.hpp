#pragma once
// The end-to-end tests' camera clip: a real hand photo sliding from the left third to the right
// third of a 640 × 480 picture, written as an MJPEG video. Shared so that other tests can run
// on the very frames the whole program sees.

#include <algorithm>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <vector>

#include "support/fixture_files.hpp"

namespace vantor::testing {

inline constexpr int kHandClipFrames = 24;

// Writes the clip as folder/"hand.avi" and returns its path.
inline std::filesystem::path write_hand_clip(const std::filesystem::path& folder) {
    cv::Mat hand = cv::imread(hand_asset("nocurl.jpg").string(), cv::IMREAD_COLOR);
    const cv::Size size(640, 480);
    const double scale = std::min(300.0 / hand.rows, 300.0 / hand.cols);
    cv::resize(hand, hand, cv::Size(), scale, scale);
    const std::filesystem::path file = folder / "hand.avi";
    cv::VideoWriter writer(file.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, size);
    const int travel = size.width - hand.cols - 40;
    for (int i = 0; i < kHandClipFrames; ++i) {
        cv::Mat frame(size, CV_8UC3, cv::Scalar(205, 200, 195));
        const int x = 20 + i * travel / (kHandClipFrames - 1);
        hand.copyTo(frame(cv::Rect(x, (size.height - hand.rows) / 2, hand.cols, hand.rows)));
        writer.write(frame);
    }
    return file;
}

// The clip's frames as the camera delivers them (decoded BGR).
inline std::vector<cv::Mat> read_video_frames(const std::filesystem::path& file) {
    std::vector<cv::Mat> frames;
    cv::VideoCapture capture(file.string());
    cv::Mat frame;
    while (capture.isOpened() && capture.read(frame)) frames.push_back(frame.clone());
    return frames;
}

}  // namespace vantor::testing
