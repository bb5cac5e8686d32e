/*
 * Runs the four gaze networks: face detection, head position, landmarks and gaze. The constructor
 * checks every setting before leasing threads or loading anything. It settles an automatic thread
 * count, loads each network through the given loader or a CPU default, and wraps and deploys them.
 * Each process method clears its stage, starts it and collects its result. The frame methods take
 * either an image or an already planar 4-D frame, so one frame_pre_process result can be passed to
 * every stage. The head and landmark stages take face regions that the caller passes in.
 */
#include "eye_module/process_on_frame.hpp"

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

#include "core/errors.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye {

namespace {

[[noreturn]] void reject_setting(const std::string& field, const std::string& problem) {
    throw ValueError(std::vector<std::string>{"The gaze setting ", field, " ", problem});
}

// Uses the stream's default formatting, e.g. 0.5 or nan, for the error text.
std::string setting_number_text(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Every field of the settings and the options, before anything is loaded or leased.
void check_gaze_settings(const GazeArgs& args, const ProcessOnFrameOptions& options) {
    // The automatic sentinel is the only value below 1 that passes.
    if (options.threads != inference::kAutomaticThreads && options.threads < 1) {
        reject_setting("ProcessOnFrameOptions::threads",
                       "must be at least 1 or automatic, not " + std::to_string(options.threads));
    }
    const std::pair<const char*, const std::filesystem::path*> paths[] = {
        {"GazeArgs::mode_face_detection", &args.mode_face_detection},
        {"GazeArgs::model_head_position", &args.model_head_position},
        {"GazeArgs::model_landmark_regressor", &args.model_landmark_regressor},
        {"GazeArgs::model_gaze", &args.model_gaze},
    };
    for (const auto& [field, path] : paths) {
        if (path->empty()) reject_setting(field, "names no model file");
    }
    const std::pair<const char*, const std::string*> devices[] = {
        {"GazeArgs::d_fd", &args.d_fd},
        {"GazeArgs::d_hp", &args.d_hp},
        {"GazeArgs::d_lm", &args.d_lm},
        {"GazeArgs::d_gm", &args.d_gm},
    };
    for (const auto& [field, device] : devices) {
        // Compared exactly, so "cpu" is rejected too.
        if (*device != "CPU") {
            reject_setting(field,
                           "is " + *device + ": the gaze networks run only on the device CPU");
        }
    }
    // Written with isfinite first so a NaN, which fails every comparison, is still rejected.
    if (!std::isfinite(args.t_fd) || args.t_fd < 0.0 || args.t_fd > 1.0) {
        reject_setting("GazeArgs::t_fd",
                       "must be a confidence within [0, 1], not " + setting_number_text(args.t_fd));
    }
    if (!std::isfinite(args.exp_r_fd) || args.exp_r_fd <= 0.0) {
        reject_setting("GazeArgs::exp_r_fd", "must be a finite growth above 0, not " +
                                                 setting_number_text(args.exp_r_fd));
    }
}

}  // namespace

ProcessOnFrame::ProcessOnFrame(const GazeArgs& args, ProcessOnFrameOptions options)
    : log_(options.log) {
    check_gaze_settings(args, options);
    threads_ = options.threads;
    // Only the face network gets this count: it is the first entry of the streams of a lease that
    // lease_ keeps for the object's lifetime.
    if (threads_ == inference::kAutomaticThreads) {
        // The four networks run one after another: one stream, a pool of two where there is room.
        lease_.emplace(inference::ThreadBudget::process().lease(1, 2));
        threads_ = lease_->streams().front();
    }
    inference::NetworkLoader load = options.loader;
    // Without a loader, each network is loaded on CPU with its own thread count.
    if (!load) {
        load = [](const std::filesystem::path& path, const inference::NetworkOptions& o) {
            return load_iecore("CPU", path, o.threads);
        };
    }
    // A loader returning null becomes a RuntimeError naming the path.
    auto loaded = [&](const std::filesystem::path& path, int threads) {
        inference::NetworkOptions network_options;
        network_options.threads = threads;
        std::unique_ptr<inference::Network> net = load(path, network_options);
        if (!net) throw RuntimeError("The network loader gave no network for " + path.string());
        return net;
    };
    // Loading order is face, head, landmarks, gaze. A failure throws before any detector is built;
    // the other three networks run single-threaded.
    auto face = loaded(args.mode_face_detection, threads_);
    auto head = loaded(args.model_head_position, 1);
    auto landmarks = loaded(args.model_landmark_regressor, 1);
    auto gaze = loaded(args.model_gaze, 1);

    face_detector_ = std::make_unique<FaceDetector>(std::move(face), args.t_fd, args.exp_r_fd,
                                                    args.mode_face_detection.string());
    head_estimator_ =
        std::make_unique<HeadPosEstimator>(std::move(head), args.model_head_position.string());
    landmarks_detector_ = std::make_unique<LandmarksDetector>(
        std::move(landmarks), args.model_landmark_regressor.string());
    gaze_estimator_ = std::make_unique<GazeEstimator>(std::move(gaze), args.model_gaze.string());

    // Every network is wrapped first, then all four are deployed in stage order.
    face_detector_->deploy();
    head_estimator_->deploy();
    landmarks_detector_->deploy();
    gaze_estimator_->deploy();
}

namespace {

// The planar frame of an image, or a planar frame as it is.
cv::Mat planar_frame_of(const cv::Mat& frame) {
    // A 4-D Mat is taken as already planar and is not converted again.
    return frame.dims == 4 ? frame : ProcessOnFrame::frame_pre_process(frame);
}

}  // namespace

cv::Mat ProcessOnFrame::frame_pre_process(const cv::Mat& frame) { return to_planar(frame); }

std::vector<FaceResult> ProcessOnFrame::face_detector_process(const cv::Mat& frame) {
    const cv::Mat planar = planar_frame_of(frame);
    face_detector_->clear();
    face_detector_->start_async(planar);
    std::vector<FaceResult> regions = face_detector_->get_roi_proposals(planar);
    // Regions past kQueueSize are dropped after a notice to the log stream, or standard error when
    // there is none.
    if (static_cast<size_t>(kQueueSize) < regions.size()) {
        std::ostream& log = log_ ? *log_ : std::cerr;
        log << "Too many faces for processing. Will be processed only " << kQueueSize << " of "
            << regions.size() << ".\n"
            << std::flush;
        regions.erase(regions.begin() + kQueueSize, regions.end());
    }
    return regions;
}

HeadResult ProcessOnFrame::head_position_estimator_process(const cv::Mat& frame,
                                                           const std::vector<FaceResult>& regions) {
    const cv::Mat planar = planar_frame_of(frame);
    head_estimator_->clear();
    head_estimator_->start_async(planar, regions);
    return head_estimator_->get_head_position();
}

std::vector<LandMarkResult> ProcessOnFrame::face_landmark_detector_process(
    const cv::Mat& frame, const std::vector<FaceResult>& regions) {
    const cv::Mat planar = planar_frame_of(frame);
    landmarks_detector_->clear();
    landmarks_detector_->start_async(planar, regions);
    return landmarks_detector_->get_landmarks();
}

std::vector<OutputMap> ProcessOnFrame::gaze_estimation_process(std::span<const float> head_position,
                                                               const cv::Mat& right_eye,
                                                               const cv::Mat& left_eye) {
    // Gaze takes the head position and eye crops directly, with no planar conversion.
    gaze_estimator_->clear();
    gaze_estimator_->start_async(head_position, right_eye, left_eye);
    return gaze_estimator_->get_gaze_vector();
}

}  // namespace vantor::eye
