/*
 * Tracks one person's pose over a sequence of frames. process takes the region left by the
 * previous frame, or runs the detector and uses its first detection, then runs the landmark model
 * there. The pose is dropped when the region has no area or the presence is not above
 * min_tracking_confidence, and each drop clears the tracked region and the coordinate filters
 * through lose_track. In a stream the smoothed alignment points set the next region; static mode
 * never sets one. All filters share a synthetic clock of frames_ × frame_interval_ns.
 */
#include "inference/mediapipe/pose_tracker.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "inference/mediapipe/pose_roi.hpp"

namespace vantor::mediapipe {

namespace {

// The full case and any value outside the enum both fall through to "full".
std::string suffix(PoseModelComplexity complexity) {
    switch (complexity) {
        case PoseModelComplexity::lite:
            return "lite";
        case PoseModelComplexity::heavy:
            return "heavy";
        case PoseModelComplexity::full:
            break;
    }
    return "full";
}

void check_options(const PoseTrackerOptions& o) {
    const auto confidence = [](double value, const char* name) {
        // Written negated so that NaN is refused as well.
        if (!(value >= 0.0 && value <= 1.0)) {
            throw ValueError(std::vector<std::string>{name, " must be between 0.0 and 1.0"});
        }
    };
    confidence(o.min_detection_confidence, "min_detection_confidence");
    confidence(o.min_tracking_confidence, "min_tracking_confidence");
    confidence(o.smoothing.visibility_alpha, "visibility_alpha");
    if (o.threads < 1) throw ValueError("threads must be at least 1");
    // A positive interval keeps the filters' timestamps strictly increasing.
    if (o.smoothing.frame_interval_ns < 1) throw ValueError("frame_interval_ns must be above 0");
}

LandmarkSmoothingOptions smoothing(const OneEuroParameters& parameters) {
    LandmarkSmoothingOptions s;
    s.one_euro = parameters;
    return s;
}

// Zero, negative, infinite or NaN geometry ends the track instead of reaching the crop.
bool has_area(const NormalizedRect& r) {
    return r.width > 0.0 && r.height > 0.0 && std::isfinite(r.width) && std::isfinite(r.height) &&
           std::isfinite(r.x_center) && std::isfinite(r.y_center) && std::isfinite(r.rotation);
}

Point2 point(const Landmark& p) { return {p.x, p.y}; }

}  // namespace

SsdDetectorOptions pose_detector_options(double min_score, int threads, CropSampling sampling) {
    SsdDetectorOptions d;
    d.anchors.input_width = d.anchors.input_height = 224;
    d.anchors.strides = {8, 16, 32, 32, 32};
    d.num_keypoints = 4;
    d.min_score = min_score;
    d.min_suppression_threshold = 0.3;
    d.range_min = -1.0f;
    d.range_max = 1.0f;
    d.sampling = sampling;
    d.network.threads = threads;
    return d;
}

std::filesystem::path PoseTracker::detection_model_file(const std::filesystem::path& model_folder) {
    return model_folder / "pose_detection.tflite";
}

std::filesystem::path PoseTracker::landmark_model_file(const std::filesystem::path& model_folder,
                                                       PoseModelComplexity complexity) {
    return model_folder / ("pose_landmark_" + suffix(complexity) + ".tflite");
}

PoseTracker::PoseTracker(const std::filesystem::path& model_folder,
                         const PoseTrackerOptions& options)
    : options_(options),
      landmark_smoother_(smoothing(options.smoothing.landmarks)),
      alignment_smoother_(smoothing(options.smoothing.alignment)),
      visibility_smoother_(options.smoothing.visibility_alpha) {
    // Runs before either model is created, so bad options fail before any model file is opened.
    check_options(options_);
    detector_ = std::make_unique<SsdDetector>(
        detection_model_file(model_folder),
        pose_detector_options(options_.min_detection_confidence, options_.threads,
                              options_.crop_sampling));
    PoseLandmarkModelOptions model;
    model.network.threads = options_.threads;
    model.sampling = options_.crop_sampling;
    landmark_model_ = std::make_unique<PoseLandmarkModel>(
        landmark_model_file(model_folder, options_.model_complexity), model);
}

void PoseTracker::lose_track() {
    tracked_.reset();
    landmark_smoother_.reset();
    alignment_smoother_.reset();
}

void PoseTracker::reset() {
    lose_track();
    visibility_smoother_.reset();
}

std::optional<TrackedPose> PoseTracker::process(const cv::Mat& rgb_image) {
    if (rgb_image.empty() || rgb_image.type() != CV_8UC3) {
        throw ValueError("Pose tracking needs a non-empty 8-bit three-channel image");
    }
    const int width = rgb_image.cols;
    const int height = rgb_image.rows;
    // Counts every processed frame, posed or not, so time advances evenly. With the defaults the
    // first frame is at 33,333,000 ns.
    ++frames_;
    const std::int64_t timestamp = frames_ * options_.smoothing.frame_interval_ns;
    const bool stream = !options_.static_image_mode;
    // Without a kept region, every frame in static mode goes to the detector.
    if (!stream) tracked_.reset();

    NormalizedRect roi;
    if (tracked_) {
        roi = *tracked_;
    } else {
        ++detector_runs_;
        const auto detections = detector_->detect(rgb_image);
        if (detections.empty()) {
            lose_track();
            return std::nullopt;
        }
        // Only the first detection is used.
        roi = pose_rect_from_detection(detections.front(), width, height);
    }
    if (!has_area(roi)) {
        lose_track();
        return std::nullopt;
    }
    PoseLandmarkResult found = landmark_model_->run(rgb_image, roi);
    // Negated so that a NaN presence drops the pose; a presence equal to the threshold is dropped
    // too.
    if (!(found.presence > options_.min_tracking_confidence)) {
        lose_track();
        return std::nullopt;
    }

    // Only the 33 body points are returned; the alignment and unused points stay internal.
    std::vector<Landmark> body(found.landmarks.begin(),
                               found.landmarks.begin() + PoseLandmarkModel::kBodyLandmarks);
    std::vector<double> visibility(found.visibility.begin(),
                                   found.visibility.begin() + PoseLandmarkModel::kBodyLandmarks);
    if (stream) {
        const Landmark& center = found.landmarks[PoseLandmarkModel::kAlignmentCenter];
        const Landmark& scale = found.landmarks[PoseLandmarkModel::kAlignmentScale];
        // The body's size in pixels, from the unsmoothed alignment points.
        const NormalizedRect extent =
            pose_rect_from_alignment_points(point(center), point(scale), width, height);
        // The rect is square in pixels, so both terms equal its side and this is the side in
        // pixels. Example: 240 px gives 240.
        const double object_scale = (extent.width * width + extent.height * height) / 2.0;
        // Visibility and body points are smoothed only in a stream with smooth_landmarks set.
        if (options_.smooth_landmarks) {
            visibility_smoother_.apply(visibility);
            landmark_smoother_.apply(body, timestamp, width, height, object_scale);
        }
        std::vector<Landmark> alignment{center, scale};
        // Smoothed whatever smooth_landmarks says, because these points decide the next frame's
        // region.
        alignment_smoother_.apply(alignment, timestamp, width, height, object_scale);
        // Set only in a stream, so the next frame skips the detector.
        tracked_ = pose_crop_rect(point(alignment[0]), point(alignment[1]), width, height);
    }

    TrackedPose pose;
    pose.presence = found.presence;
    // The region this frame was found in, not the one kept for the next frame.
    pose.roi = roi;
    pose.landmarks.reserve(body.size());
    for (std::size_t k = 0; k < body.size(); ++k) {
        pose.landmarks.push_back(
            {body[k].x, body[k].y, body[k].z, visibility[k], found.point_presence[k]});
    }
    return pose;
}

}  // namespace vantor::mediapipe
