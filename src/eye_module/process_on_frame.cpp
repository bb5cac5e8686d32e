#include "eye_module/process_on_frame.hpp"

#include <iostream>
#include <string>

#include "core/errors.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye {

ProcessOnFrame::ProcessOnFrame(const GazeArgs& args, ProcessOnFrameOptions options)
    : log_(options.log) {
    threads_ = options.threads;
    if (threads_ == inference::kAutomaticThreads) {
        // The four networks run one after another: one stream, a pool of two where there is room.
        lease_.emplace(inference::ThreadBudget::process().lease(1, 2));
        threads_ = lease_->streams().front();
    }
    if (threads_ < 1) {
        throw ValueError("The gaze networks need at least 1 thread, not " +
                         std::to_string(threads_));
    }
    inference::NetworkLoader load = options.loader;
    if (!load) {
        load = [](const std::filesystem::path& path, const inference::NetworkOptions& o) {
            return load_iecore("CPU", path, o.threads);
        };
    }
    auto loaded = [&](const std::string& device, const std::filesystem::path& path, int threads) {
        check_gaze_device(device);
        inference::NetworkOptions network_options;
        network_options.threads = threads;
        std::unique_ptr<inference::Network> net = load(path, network_options);
        if (!net) throw RuntimeError("The network loader gave no network for " + path.string());
        return net;
    };
    auto face = loaded(args.d_fd, args.mode_face_detection, threads_);
    auto head = loaded(args.d_hp, args.model_head_position, 1);
    auto landmarks = loaded(args.d_lm, args.model_landmark_regressor, 1);
    auto gaze = loaded(args.d_gm, args.model_gaze, 1);

    face_detector_ = std::make_unique<FaceDetector>(std::move(face), args.t_fd, args.exp_r_fd,
                                                    args.mode_face_detection.string());
    head_estimator_ =
        std::make_unique<HeadPosEstimator>(std::move(head), args.model_head_position.string());
    landmarks_detector_ = std::make_unique<LandmarksDetector>(
        std::move(landmarks), args.model_landmark_regressor.string());
    gaze_estimator_ = std::make_unique<GazeEstimator>(std::move(gaze), args.model_gaze.string());

    face_detector_->deploy();
    head_estimator_->deploy();
    landmarks_detector_->deploy();
    gaze_estimator_->deploy();
}

namespace {

// The planar frame of an image, or a planar frame as it is.
cv::Mat planar_frame_of(const cv::Mat& frame) {
    return frame.dims == 4 ? frame : ProcessOnFrame::frame_pre_process(frame);
}

}  // namespace

cv::Mat ProcessOnFrame::frame_pre_process(const cv::Mat& frame) { return to_planar(frame); }

std::vector<FaceResult> ProcessOnFrame::face_detector_process(const cv::Mat& frame) {
    const cv::Mat planar = planar_frame_of(frame);
    face_detector_->clear();
    face_detector_->start_async(planar);
    std::vector<FaceResult> regions = face_detector_->get_roi_proposals(planar);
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
    gaze_estimator_->clear();
    gaze_estimator_->start_async(head_position, right_eye, left_eye);
    return gaze_estimator_->get_gaze_vector();
}

}  // namespace vantor::eye
