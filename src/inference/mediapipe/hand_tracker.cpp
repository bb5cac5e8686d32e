/*
 * Tracks hands from frame to frame. The constructor checks the options and loads both networks.
 * process() runs the palm detector only while fewer hands are tracked than allowed. It merges the
 * detector's palm regions with the regions carried over from the last frame, runs the landmark
 * model on each merged region, and keeps the regions derived from the landmarks of the hands that
 * passed for the next frame. tracked_ carries those regions between calls; reset() and static mode
 * empty it.
 */
#include "inference/mediapipe/hand_tracker.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "core/errors.hpp"
#include "inference/mediapipe/hand_roi.hpp"

namespace vantor::mediapipe {

namespace {

// A tracked hand and a new palm detection overlapping more than this are the same hand.
constexpr double kSameHandIou = 0.5;

std::string suffix(HandModelComplexity complexity) {
    return complexity == HandModelComplexity::lite ? "lite" : "full";
}

void check_options(const HandTrackerOptions& o) {
    const auto confidence = [](double value, const char* name) {
        // Written negated so that a NaN also fails both comparisons and throws.
        if (!(value >= 0.0 && value <= 1.0)) {
            throw ValueError(std::vector<std::string>{name, " must be between 0.0 and 1.0"});
        }
    };
    confidence(o.min_detection_confidence, "min_detection_confidence");
    confidence(o.min_tracking_confidence, "min_tracking_confidence");
    if (o.max_num_hands < 1) throw ValueError("max_num_hands must be at least 1");
    if (o.threads < 1) throw ValueError("threads must be at least 1");
}

// Fixed palm model numbers; only the score floor and thread count come from the options, and
// sampling keeps SsdDetectorOptions' default.
SsdDetectorOptions palm_detector_options(const HandTrackerOptions& o) {
    SsdDetectorOptions d;
    d.anchors.input_width = d.anchors.input_height = 192;
    d.anchors.strides = {8, 16, 16, 16};
    d.num_keypoints = 7;
    d.min_score = o.min_detection_confidence;
    d.min_suppression_threshold = 0.3;
    d.network.threads = o.threads;
    return d;
}

// A region with zero, negative or non-finite size, or a non-finite centre or rotation, is skipped
// instead of being handed to the landmark model.
bool has_area(const NormalizedRect& r) {
    return r.width > 0.0 && r.height > 0.0 && std::isfinite(r.width) && std::isfinite(r.height) &&
           std::isfinite(r.x_center) && std::isfinite(r.y_center) && std::isfinite(r.rotation);
}

}  // namespace

std::filesystem::path HandTracker::palm_model_file(const std::filesystem::path& model_folder,
                                                   HandModelComplexity complexity) {
    return model_folder / ("palm_detection_" + suffix(complexity) + ".tflite");
}

std::filesystem::path HandTracker::landmark_model_file(const std::filesystem::path& model_folder,
                                                       HandModelComplexity complexity) {
    return model_folder / ("hand_landmark_" + suffix(complexity) + ".tflite");
}

HandTracker::HandTracker(const std::filesystem::path& model_folder,
                         const HandTrackerOptions& options)
    : options_(options) {
    check_options(options_);
    palm_detector_ = std::make_unique<SsdDetector>(
        palm_model_file(model_folder, options_.model_complexity), palm_detector_options(options_));
    inference::NetworkOptions network;
    network.threads = options_.threads;
    landmark_model_ = std::make_unique<HandLandmarkModel>(
        landmark_model_file(model_folder, options_.model_complexity), network);
}

void HandTracker::reset() { tracked_.clear(); }

std::vector<TrackedHand> HandTracker::process(const cv::Mat& rgb_image) {
    if (rgb_image.empty() || rgb_image.type() != CV_8UC3) {
        throw ValueError("Hand tracking needs a non-empty 8-bit three-channel image");
    }
    const int width = rgb_image.cols;
    const int height = rgb_image.rows;
    // With tracked_ empty and max_num_hands at least 1, the detector runs on every static image.
    if (options_.static_image_mode) tracked_.clear();

    std::vector<NormalizedRect> candidates;
    // E.g. with max_num_hands 2: two tracked hands skip the detector, while one tracked hand lets
    // it search for the second.
    if (static_cast<int>(tracked_.size()) < options_.max_num_hands) {
        ++detector_runs_;
        const auto palms = palm_detector_->detect(rgb_image);
        for (const auto& palm : palms) {
            // At most max_num_hands palm regions are kept, in the detector's order, before the
            // tracked regions are added.
            if (static_cast<int>(candidates.size()) >= options_.max_num_hands) break;
            candidates.push_back(hand_rect_from_palm(palm, width, height));
        }
    }
    // Tracked regions come last so that they win over a new detection of the same hand.
    candidates.insert(candidates.end(), tracked_.begin(), tracked_.end());
    // Regions whose IoU is above 0.5 count as one hand, so a palm found again on a tracked hand
    // adds no second landmark run.
    const auto regions = merge_overlapping_rects(candidates, kSameHandIou);

    std::vector<TrackedHand> hands;
    std::vector<NormalizedRect> next;
    for (const auto& roi : regions) {
        if (!has_area(roi)) continue;
        HandLandmarkResult found = landmark_model_->run(rgb_image, roi);
        // Presence equal to the threshold, or NaN, drops the hand and stops tracking it.
        if (!(found.presence > options_.min_tracking_confidence)) continue;
        TrackedHand hand;
        // E.g. left_probability 0.3 gives "Right" with score 0.7, and exactly 0.5 gives "Right"
        // with score 0.5.
        const bool left = found.left_probability > 0.5;
        hand.label = left ? "Left" : "Right";
        hand.handedness_score = left ? found.left_probability : 1.0 - found.left_probability;
        hand.presence = found.presence;
        hand.landmarks = std::move(found.landmarks);
        hand.world_landmarks = std::move(found.world_landmarks);
        hand.roi = roi;
        if (!options_.static_image_mode) {
            // The next region comes from this frame's landmarks, not from roi, so it follows the
            // hand as it moves.
            next.push_back(hand_rect_from_landmarks(hand.landmarks, width, height));
        }
        hands.push_back(std::move(hand));
    }
    // Hands that failed are not carried over, so a lost hand lets the detector run on the next
    // frame.
    tracked_ = std::move(next);
    return hands;
}

}  // namespace vantor::mediapipe
