// Takes the README's picture of the preview window: runs the system on its default data with a
// camera that shows one still photo (placed on a plain 640x480 background, as a camera frame),
// lets it track for a number of frames, then saves the preview window with ImageMagick's
// `import` and ends the system. The pointer moves are recorded, not sent. Run it on a virtual X
// server, as scripts/preview_picture.sh does:
//   preview_picture <photo> <output.png> [frames]
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "platform/recording/recording_input.hpp"
#include "tools/config.hpp"
#include "vantor_api.hpp"

namespace {

// A camera that delivers the same frame at a camera's pace.
class StillCamera : public cv::VideoCapture {
  public:
    explicit StillCamera(cv::Mat frame) : frame_(std::move(frame)) {}
    bool read(cv::OutputArray image) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        frame_.copyTo(image);
        return true;
    }
    bool isOpened() const override { return true; }
    bool set(int, double) override { return true; }

  private:
    cv::Mat frame_;
};

cv::Mat camera_frame(const std::string& photo) {
    cv::Mat hand = cv::imread(photo, cv::IMREAD_COLOR);
    if (hand.empty()) throw vantor::FileNotFoundError("Cannot read the photo " + photo);
    const cv::Size size(640, 480);
    const double scale = std::min(360.0 / hand.rows, 360.0 / hand.cols);
    cv::resize(hand, hand, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::Mat frame(size, CV_8UC3, cv::Scalar(205, 200, 195));
    hand.copyTo(frame(cv::Rect((size.width - hand.cols) / 2, (size.height - hand.rows) / 2,
                               hand.cols, hand.rows)));
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: preview_picture <photo> <output.png> [frames]\n";
        return 2;
    }
    const std::string output = argv[2];
    const int frames = argc == 4 ? std::atoi(argv[3]) : 40;
    try {
        const cv::Mat frame = camera_frame(argv[1]);
        vantor::VantorAPI::set_capture_opener(
            [frame](int) { return std::make_unique<StillCamera>(frame); });
        vantor::VantorAPI::set_system_input(std::make_shared<vantor::platform::RecordingInput>());
        vantor::VantorAPI::show_view();
        vantor::VantorAPI::start();
        for (int i = 0; i < frames; ++i) vantor::VantorAPI::run();
        const std::string title =
            vantor::Config::instance().get_data("general/view/window_name").get<std::string>();
        const std::string command = "import -window '" + title + "' '" + output + "'";
        const int status = std::system(command.c_str());
        vantor::VantorAPI::shut_down();
        if (status != 0) {
            std::cerr << "preview_picture: \"" << command << "\" failed\n";
            return 1;
        }
        std::cout << "preview_picture: wrote " << output << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "preview_picture: " << vantor::describe_exception(e) << "\n";
        try {
            vantor::VantorAPI::shut_down();
        } catch (...) {
        }
        return 1;
    }
}
