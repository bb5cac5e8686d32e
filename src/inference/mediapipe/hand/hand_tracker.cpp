#include "inference/mediapipe/hand/hand_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/clock.hpp"
#include "core/errors.hpp"
#include "inference/mediapipe/hand/hand_roi.hpp"

namespace vantor::mediapipe {

namespace {

std::string suffix(HandModelComplexity complexity) {
    return complexity == HandModelComplexity::lite ? "lite" : "full";
}

void check_options(const HandTrackerOptions& o) {
    const auto fraction = [](double value, const char* name) {
        if (!(value >= 0.0 && value <= 1.0)) {
            throw ValueError(std::vector<std::string>{name, " must be between 0.0 and 1.0"});
        }
    };
    const auto positive = [](double value, const char* name) {
        if (!(value > 0.0 && std::isfinite(value))) {
            throw ValueError(std::vector<std::string>{name, " must be above 0.0"});
        }
    };
    fraction(o.min_detection_confidence, "min_detection_confidence");
    fraction(o.min_tracking_confidence, "min_tracking_confidence");
    fraction(o.same_hand_iou, "same_hand_iou");
    if (o.max_num_hands < 1) throw ValueError("max_num_hands must be at least 1");
    if (o.threads < 0) throw ValueError("threads must be at least 1, or 0 for automatic");
    if (o.max_automatic_threads < 1) throw ValueError("max_automatic_threads must be at least 1");
    positive(o.palm.roi_scale, "palm.roi_scale");
    positive(o.landmarks.roi_scale, "landmarks.roi_scale");
    if (!std::isfinite(o.palm.roi_shift_y) || !std::isfinite(o.landmarks.roi_shift_y)) {
        throw ValueError("roi_shift_y must be a finite number");
    }
}

bool has_area(const NormalizedRect& r) {
    return r.width > 0.0 && r.height > 0.0 && std::isfinite(r.width) && std::isfinite(r.height) &&
           std::isfinite(r.x_center) && std::isfinite(r.y_center) && std::isfinite(r.rotation);
}

bool same_rect(const NormalizedRect& a, const NormalizedRect& b) {
    return a.x_center == b.x_center && a.y_center == b.y_center && a.width == b.width &&
           a.height == b.height && a.rotation == b.rotation;
}

// `run` on a network that computes alone: on all the tracker's threads, or on its stream's
// `share` while the budget is overdrawn or while `choice` finds the pool slower, timed for
// `choice`. Without a share (fixed threads, a lease of one stream) on the threads it has.
template <class Network, class Run>
auto run_alone(Network& network, int whole, int share, bool overdrawn,
               inference::PoolChoice& choice, const Run& run) {
    if (share == 0) return run(network);
    const bool pool = !overdrawn && choice.pool_next();
    network.set_threads(pool ? whole : share);
    const double start = monotonic_seconds();
    auto result = run(network);
    choice.took(pool, monotonic_seconds() - start);
    return result;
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
    : HandTracker(model_folder, options, inference::ThreadBudget::process()) {}

HandTracker::HandTracker(const std::filesystem::path& model_folder,
                         const HandTrackerOptions& options, inference::ThreadBudget& budget)
    : options_(options) {
    check_options(options_);
    // With one hand allowed the palm search runs only while no hand is tracked.
    bool beside = options_.detect_beside_tracking && !options_.static_image_mode &&
                  options_.max_num_hands > 1;
    inference::NetworkOptions palm_network;
    inference::NetworkOptions landmark_network;
    if (options_.threads == HandTrackerOptions::kAutomaticThreads) {
        // Two streams' worth whatever the plan, so that tracking or the palm search alone gets
        // as many threads as the two beside each other. The palm search's stream may hold a
        // pool beside tracking on one thread; tracking's only where pools beside each other are
        // the rule.
        const int most = options_.max_automatic_threads;
        lease_.emplace(budget.lease({budget.lone_pool_threads(most), budget.pool_threads(most)}));
        const auto& streams = lease_->streams();
        options_.threads = lease_->total();
        beside = beside && streams.size() == 2;
        if (streams.size() == 2) {
            palm_share_threads_ = streams.front();
            landmark_share_threads_ = streams.back();
            palm_crowded_threads_ = std::min(palm_share_threads_, budget.pool_threads(most));
            palm_network.fewer_threads = {palm_share_threads_, palm_crowded_threads_};
            landmark_network.fewer_threads = {landmark_share_threads_};
        }
    }
    options_.detect_beside_tracking = beside;
    palm_network.threads = options_.threads;
    landmark_network.threads = options_.threads;
    palm_detector_ = std::make_unique<SsdDetector>(
        palm_model_file(model_folder, options_.model_complexity),
        palm_detector_options(options_.palm, options_.min_detection_confidence, palm_network,
                              options_.crop_sampling));
    landmark_model_ = std::make_unique<HandLandmarkModel>(
        landmark_model_file(model_folder, options_.model_complexity), landmark_network,
        options_.landmarks, options_.crop_sampling);
    if (beside) detector_stream_ = std::make_unique<inference::SideStream>();
}

HandTracker::~HandTracker() = default;

void HandTracker::reset() { tracked_.clear(); }

std::vector<TrackedHand> HandTracker::process(const cv::Mat& rgb_image) {
    if (rgb_image.empty() || rgb_image.type() != CV_8UC3) {
        throw ValueError("Hand tracking needs a non-empty 8-bit three-channel image");
    }
    const int width = rgb_image.cols;
    const int height = rgb_image.rows;
    if (options_.static_image_mode) tracked_.clear();

    // Another module computing beyond the budget: every network on its stream's share, the palm
    // search without a pool of its own beside tracking.
    const bool overdrawn = lease_ && lease_->overdrawn();
    const auto detect_alone = [&] {
        return run_alone(*palm_detector_, options_.threads, palm_crowded_threads_, overdrawn,
                         palm_choice_,
                         [&](SsdDetector& detector) { return detector.detect(rgb_image); });
    };
    const auto landmarks_alone = [&](const NormalizedRect& roi) {
        return run_alone(*landmark_model_, options_.threads, landmark_share_threads_, overdrawn,
                         landmark_choice_,
                         [&](HandLandmarkModel& model) { return model.run(rgb_image, roi); });
    };
    // Landmarks of the tracked regions found while the detector ran, by tracked index.
    std::vector<std::optional<HandLandmarkResult>> early(tracked_.size());
    std::vector<NormalizedRect> candidates;
    if (static_cast<int>(tracked_.size()) < options_.max_num_hands) {
        ++detector_runs_;
        std::vector<Detection> palms;
        if (detector_stream_ && !tracked_.empty()) {
            // A pool of the palm search's own beside tracking on one thread, while it keeps up.
            const bool lone_pool = palm_share_threads_ > palm_crowded_threads_ && !overdrawn;
            const bool on_pool = lone_pool && palm_beside_choice_.pool_next();
            if (palm_share_threads_ > 0) {
                palm_detector_->set_threads(on_pool ? palm_share_threads_ : palm_crowded_threads_);
            }
            if (landmark_share_threads_ > 0) landmark_model_->set_threads(landmark_share_threads_);
            double palm_seconds = 0.0;
            detector_stream_->start([&] {
                const double start = monotonic_seconds();
                palms = palm_detector_->detect(rgb_image);
                palm_seconds = monotonic_seconds() - start;
            });
            try {
                for (std::size_t i = 0; i < tracked_.size(); ++i) {
                    if (has_area(tracked_[i]))
                        early[i] = landmark_model_->run(rgb_image, tracked_[i]);
                }
            } catch (...) {
                // The detector still reads the frame: let it finish before the error leaves.
                try {
                    detector_stream_->wait();
                } catch (...) {
                }
                throw;
            }
            detector_stream_->wait();
            if (lone_pool) palm_beside_choice_.took(on_pool, palm_seconds);
        } else {
            palms = detect_alone();
        }
        for (const auto& palm : palms) {
            if (static_cast<int>(candidates.size()) >= options_.max_num_hands) break;
            candidates.push_back(hand_rect_from_palm(palm, width, height, options_.palm));
        }
    }
    // Tracked regions come last so that they win over a new detection of the same hand.
    candidates.insert(candidates.end(), tracked_.begin(), tracked_.end());
    const auto regions = merge_overlapping_rects(candidates, options_.same_hand_iou);

    std::vector<TrackedHand> hands;
    std::vector<NormalizedRect> next;
    for (const auto& roi : regions) {
        if (!has_area(roi)) continue;
        // The landmark model is a pure function of frame and region: a tracked region's early
        // result is what running it now would give.
        std::optional<HandLandmarkResult> ready;
        for (std::size_t i = 0; i < tracked_.size() && !ready; ++i) {
            if (early[i] && same_rect(tracked_[i], roi)) ready = std::exchange(early[i], {});
        }
        HandLandmarkResult found = ready ? std::move(*ready) : landmarks_alone(roi);
        if (!(found.presence > options_.min_tracking_confidence)) continue;
        TrackedHand hand;
        const bool left = found.left_probability > options_.landmarks.left_threshold;
        hand.label = left ? "Left" : "Right";
        hand.handedness_score = left ? found.left_probability : 1.0 - found.left_probability;
        hand.presence = found.presence;
        hand.landmarks = std::move(found.landmarks);
        hand.world_landmarks = std::move(found.world_landmarks);
        hand.roi = roi;
        if (!options_.static_image_mode) {
            next.push_back(
                hand_rect_from_landmarks(hand.landmarks, width, height, options_.landmarks));
        }
        hands.push_back(std::move(hand));
    }
    tracked_ = std::move(next);
    return hands;
}

}  // namespace vantor::mediapipe
