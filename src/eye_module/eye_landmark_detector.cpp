#include "eye_module/eye_landmark_detector.hpp"

#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "eye_module/pose3d/pose3d.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor {

namespace {

struct EyeDetectorDefaults {
    std::mutex mutex;
    std::optional<EyeLandmarkDetector::Options> options;  // guarded by mutex
};

EyeDetectorDefaults& eye_detector_defaults() {
    static EyeDetectorDefaults defaults;
    return defaults;
}

EyeLandmarkDetector::Options current_eye_detector_options() {
    auto& d = eye_detector_defaults();
    std::lock_guard lock(d.mutex);
    return d.options.value_or(EyeLandmarkDetector::Options{});
}

EyeLandmarkDetector::NoseSource make_nose_source(
    const EyeLandmarkDetector::NoseSourceFactory& factory, int threads,
    const inference::NetworkLoader& loader) {
    if (!factory) {
        pose3d::PoseArgs args;
        args.engine.threads = threads;
        args.engine.loader = loader;
        auto pose = std::make_shared<pose3d::Pose3d>(pose3d::only_nose(args));
        return [pose](const cv::Mat& frame) { return pose->nose3d(frame); };
    }
    auto source = factory();
    if (!source) throw RuntimeError("The nose point source factory gave nothing");
    return source;
}

std::vector<double> eye_point_of(const cv::Vec2f& p) {
    return {static_cast<double>(p[0]), static_cast<double>(p[1])};
}

// The most threads one stream (the gaze networks, or the 3-D pose network) is leased.
constexpr int kEyeStreamThreads = 2;
// The smallest budget on which the automatic order puts the 3-D pose network beside the gaze
// steps (four cores; three threads on three cores too).
constexpr int kEyeBesideBudget = 3;

}  // namespace

struct EyeLandmarkDetector::Plan {
    Options options;
    std::optional<inference::ThreadLease> lease;
    int pose_threads = 1;  // of the default nose source
    bool beside = false;
};

EyeLandmarkDetector::Plan EyeLandmarkDetector::plan_(Options options) {
    using Order = PoseOrder;
    Plan plan;
    const Order order = options.pose_order;
    if (options.pipeline.threads != inference::kAutomaticThreads) {
        // Explicit threads: as many for the default pose network, and the order asked for.
        plan.beside = order == Order::beside;
        plan.pose_threads = options.pipeline.threads;
    } else {
        inference::ThreadBudget& budget =
            options.budget ? *options.budget : inference::ThreadBudget::process();
        const bool beside = order == Order::beside ||
                            (order == Order::automatic && budget.total() >= kEyeBesideBudget);
        // Beside: the 3-D pose network, the heaviest, takes the first stream (the first to get
        // spare threads). In turn: the networks share one stream, never running together.
        plan.lease.emplace(budget.lease(beside ? 2 : 1, kEyeStreamThreads));
        const std::vector<int>& streams = plan.lease->streams();
        plan.beside = order == Order::beside || (beside && streams.size() >= 2);
        plan.pose_threads = streams.front();
        options.pipeline.threads = plan.beside && streams.size() >= 2 ? streams[1] : streams[0];
    }
    plan.options = std::move(options);
    return plan;
}

void EyeLandmarkDetector::set_default_options(std::optional<Options> options) {
    auto& d = eye_detector_defaults();
    std::lock_guard lock(d.mutex);
    d.options = std::move(options);
}

EyeLandmarkDetector::EyeLandmarkDetector() : EyeLandmarkDetector(current_eye_detector_options()) {}

EyeLandmarkDetector::EyeLandmarkDetector(Options options)
    : EyeLandmarkDetector(plan_(std::move(options))) {}

EyeLandmarkDetector::EyeLandmarkDetector(Plan plan)
    : lease_(std::move(plan.lease)),
      loader_(plan.options.pipeline.loader),
      my_arg_(),
      my_process_(std::make_unique<eye::ProcessOnFrame>(my_arg_, std::move(plan.options.pipeline))),
      my_mouse_controller_(my_arg_),
      my_pose3d_obj_(make_nose_source(plan.options.nose_source, plan.pose_threads, loader_)) {
    if (plan.beside) pose_stream_ = std::make_unique<inference::SideStream>();
}

void EyeLandmarkDetector::get_raw_data(RawData& raw_data, const cv::Mat& image) {
    if (image.empty()) return;
    if (image.dims != 2 || image.type() != CV_8UC3) {
        throw ValueError("The eye landmark detector needs an 8-bit 3-channel BGR frame");
    }
    cv::flip(image, mirrored_, 1);
    add_landmarks_(raw_data, mirrored_);
}

void EyeLandmarkDetector::add_landmarks_(RawData& raw_data, const cv::Mat& mirrored) {
    std::optional<std::vector<double>> pose3d;
    if (pose_stream_) {
        pose_stream_->start([this, &pose3d, &mirrored] { pose3d = process_pose3d_(mirrored); });
    }
    // Waits for the pose network before anything leaves: it reads the mirrored frame. An error
    // of the gaze steps goes first; the pose network's own error follows the gaze steps'.
    struct PoseJoin {
        inference::SideStream* stream;
        ~PoseJoin() {
            if (stream) {
                try {
                    stream->wait();
                } catch (...) {
                }
            }
        }
        void wait() { std::exchange(stream, nullptr)->wait(); }
    } join{pose_stream_.get()};

    // The planar frame, once for the face, head-pose and landmark steps.
    const cv::Mat planar = eye::ProcessOnFrame::frame_pre_process(mirrored);
    const auto detections = check_face_(planar);
    if (detections.empty()) return;
    // A face box squeezed to no pixels at the frame's edge leaves the networks nothing to see.
    if (eye::region_rect(detections.front(), mirrored.cols, mirrored.rows).empty()) return;
    const auto head_info = process_head_pos_(planar, detections);
    const auto landmarks = process_face_landmark_(planar, detections);
    if (landmarks.empty()) return;
    const auto gaze_vector = process_eye_gaze_(head_info, landmarks, detections, mirrored);
    if (!gaze_vector) return;
    if (pose_stream_) {
        join.wait();
    } else {
        pose3d = process_pose3d_(mirrored);
    }

    // Written only once every step has its value, so the frame has all ten or none.
    add_headbox_landmark_(raw_data, detections);
    add_head_angle_landmark_(raw_data, head_info);
    add_face_landmark_(raw_data, landmarks);
    add_gaze_landmark_(raw_data, *gaze_vector);
    add_pose3d_(raw_data, *pose3d);
}

std::vector<eye::FaceResult> EyeLandmarkDetector::check_face_(const cv::Mat& mirrored) {
    return my_process_->face_detector_process(mirrored);
}

std::vector<double> EyeLandmarkDetector::process_head_pos_(
    const cv::Mat& mirrored, const std::vector<eye::FaceResult>& faces) {
    const eye::HeadResult head = my_process_->head_position_estimator_process(mirrored, faces);
    return {head.head_position_x, head.head_position_y, head.head_position_z};
}

std::vector<eye::LandMarkResult> EyeLandmarkDetector::process_face_landmark_(
    const cv::Mat& mirrored, const std::vector<eye::FaceResult>& faces) {
    return my_process_->face_landmark_detector_process(mirrored, faces);
}

std::optional<std::vector<eye::OutputMap>> EyeLandmarkDetector::process_eye_gaze_(
    const std::vector<double>& head_info, const std::vector<eye::LandMarkResult>& landmarks,
    const std::vector<eye::FaceResult>& roi, const cv::Mat& mirrored) {
    const auto eyes =
        my_mouse_controller_.landmark_post_processing(landmarks.front(), roi, mirrored);
    if (!eyes) return std::nullopt;
    const std::vector<float> head_pose(head_info.begin(), head_info.end());
    // The pair is (box on points 2 and 3, box on points 0 and 1); the second is the right eye.
    return my_process_->gaze_estimation_process(head_pose, eyes->second, eyes->first);
}

std::vector<double> EyeLandmarkDetector::process_pose3d_(const cv::Mat& mirrored) {
    const std::vector<float> nose = my_pose3d_obj_(mirrored);
    return {nose.begin(), nose.end()};
}

void EyeLandmarkDetector::add_headbox_landmark_(RawData& raw_data,
                                                const std::vector<eye::FaceResult>& detections) {
    const eye::FaceResult& face = detections.front();
    raw_data.add_landmark("eye", "headBox_tl", eye_point_of(face.position));
    raw_data.add_landmark("eye", "headBox_br", eye_point_of(face.position + face.size));
}

void EyeLandmarkDetector::add_head_angle_landmark_(RawData& raw_data,
                                                   const std::vector<double>& head_info) {
    raw_data.add_landmark("eye", "headPos", head_info);
}

void EyeLandmarkDetector::add_face_landmark_(RawData& raw_data,
                                             const std::vector<eye::LandMarkResult>& landmarks) {
    const eye::LandMarkResult& first = landmarks.front();
    raw_data.add_landmark("eye", "left_eye_OpenVino", eye_point_of(first.left_eye));
    raw_data.add_landmark("eye", "right_eye_OpenVino", eye_point_of(first.right_eye));
    raw_data.add_landmark("eye", "nose_tip_OpenVino", eye_point_of(first.nose_tip));
    raw_data.add_landmark("eye", "left_lip_corner_OpenVino", eye_point_of(first.left_lip_corner));
    raw_data.add_landmark("eye", "right_lip_corner_OpenVino", eye_point_of(first.right_lip_corner));
}

void EyeLandmarkDetector::add_gaze_landmark_(RawData& raw_data,
                                             const std::vector<eye::OutputMap>& gaze) {
    if (gaze.empty()) throw RuntimeError("The gaze network gave no output");
    const eye::OutputArray& out = gaze.front().at("gaze_vector");
    std::size_t row = out.values.size();
    if (!out.info.shape.empty() && out.info.shape.front() > 0) {
        row = out.values.size() / static_cast<std::size_t>(out.info.shape.front());
    }
    raw_data.add_landmark("eye", "eye_gaze",
                          std::vector<double>(out.values.begin(), out.values.begin() + row));
}

void EyeLandmarkDetector::add_pose3d_(RawData& raw_data, const std::vector<double>& pose3d) {
    raw_data.add_landmark("eye", "nose3D", pose3d);
}

}  // namespace vantor
