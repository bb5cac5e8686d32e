#pragma once
// Hands in a video stream or in single images: palm detection finds new hands, the landmark
// model finds each hand's 21 points, and in a stream a hand's points give the region to look
// at in the next frame, so the detector runs only while hands are missing. No smoothing: each
// frame's landmarks are the model's own. While some hands are tracked and more are allowed,
// the palm detector can run on a thread of its own beside the tracked hands' landmark model;
// the hands found are the same, frame by frame, as when the two run one after the other.
//
// Automatic threads: the tracker leases two streams' worth from the thread budget, one for the
// palm search and one for tracking. A network that runs alone (the palm search with no hand
// tracked, tracking with no search, the landmarks of a hand just found, every step of static
// mode) computes on all of them; while the palm search runs beside tracking each computes on its
// own stream's share, and so does a network alone while the budget is overdrawn (another
// module computes beyond it, on the cores a pool of all the lease's threads would wait for) and
// while the pool runs far slower than the share (inference::PoolChoice: a program busy on one of
// the pool's cores). From four cores the palm search's share is a pool of two beside tracking on
// one thread (ThreadBudget::lone_pool_threads), given up in the same way for one thread while
// the budget is overdrawn or the pool is far slower. Each network is loaded once and switches
// between its thread counts on the same weights.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "inference/mediapipe/hand/hand_landmark_model.hpp"
#include "inference/mediapipe/hand/hand_tracking.hpp"
#include "inference/mediapipe/hand/palm_model.hpp"
#include "inference/mediapipe/ssd_detector.hpp"
#include "inference/pool_choice.hpp"
#include "inference/side_stream.hpp"
#include "inference/thread_budget.hpp"

namespace vantor::mediapipe {

enum class HandModelComplexity { lite, full };

struct HandTrackerOptions {
    // Every frame is a new image: always detect, never track.
    bool static_image_mode = false;
    int max_num_hands = 2;
    // Palm detections scoring below this are ignored.
    double min_detection_confidence = 0.5;
    // A hand whose presence is not above this is dropped (and no longer tracked).
    double min_tracking_confidence = 0.5;
    HandModelComplexity model_complexity = HandModelComplexity::full;
    // Threads each network computes on, the calling thread included; kAutomaticThreads leases
    // them from the thread budget for the tracker's lifetime (see above). As applied
    // (HandTracker::options()): the threads of a network that runs alone.
    static constexpr int kAutomaticThreads = 0;
    int threads = 1;
    // The most threads of each stream of an automatic lease, where the budget allows pools
    // (ThreadBudget::pool_threads for tracking, lone_pool_threads for the palm search): two cores
    // get the palm search and tracking side by side on one thread each, and either alone on
    // both.
    int max_automatic_threads = 2;
    // Run the palm detector beside the tracked hands' landmark model while more hands are
    // allowed than are tracked. Off (and as applied, off in static mode, with one hand allowed
    // or with a single automatic thread, where it never happens): one after the other, on the
    // calling thread.
    bool detect_beside_tracking = true;
    // A tracked hand and a new palm region overlapping more than this are the same hand.
    double same_hand_iou = 0.5;
    PalmModelOptions palm;
    HandLandmarkModelOptions landmarks;
    // How the frame is resampled into the palm detector's input and each hand's region into the
    // landmark model's, both alike. Texel centres give the landmarks of MediaPipe's own Hands
    // solution, whose image transforms are GPU texture fetches even where its networks run on
    // the CPU; OpenCV's rounded warps of 8-bit pixels, at pixel corners (the crop of MediaPipe's
    // CPU graphs) or centres, move them by up to 1 % of the image diagonal.
    CropSampling crop_sampling = CropSampling::texel_centres;
};

class HandTracker : public HandTracking {
  public:
    // `model_folder` holds palm_detection_<lite|full>.tflite and hand_landmark_<lite|full>.tflite.
    // ValueError for options out of range (naming the option); FileNotFoundError naming a
    // missing model file. Automatic threads come from `budget` (the process's by default),
    // which must outlive the tracker.
    HandTracker(const std::filesystem::path& model_folder, const HandTrackerOptions& options);
    HandTracker(const std::filesystem::path& model_folder, const HandTrackerOptions& options,
                inference::ThreadBudget& budget);
    ~HandTracker() override;
    HandTracker(const HandTracker&) = delete;
    HandTracker& operator=(const HandTracker&) = delete;

    std::vector<TrackedHand> process(const cv::Mat& rgb_image) override;

    // Forgets the tracked hands: the next frame runs the detector.
    void reset();
    // How often the palm detector ran since construction.
    std::int64_t detector_runs() const { return detector_runs_; }
    // The options as applied: automatic threads resolved to the lease's.
    const HandTrackerOptions& options() const { return options_; }

    static std::filesystem::path palm_model_file(const std::filesystem::path& model_folder,
                                                 HandModelComplexity complexity);
    static std::filesystem::path landmark_model_file(const std::filesystem::path& model_folder,
                                                     HandModelComplexity complexity);

  private:
    std::optional<inference::ThreadLease> lease_;
    HandTrackerOptions options_;
    // On options_.threads each: what runs alone, and with fixed threads everything.
    std::unique_ptr<SsdDetector> palm_detector_;
    std::unique_ptr<HandLandmarkModel> landmark_model_;
    // Automatic threads on two streams: each network's stream's share of the lease, which it
    // switches to (on the same weights) for the frames where the two run at the same time and
    // while the budget is overdrawn; 0 with fixed threads or a lease of one stream.
    int palm_share_threads_ = 0;
    int landmark_share_threads_ = 0;
    // The palm search's share where pools beside each other are the rule (ThreadBudget::
    // pool_threads): below its share where that is a pool beside tracking on one thread
    // (ThreadBudget::lone_pool_threads), which it keeps to while the budget is overdrawn, while
    // that pool runs far slower beside tracking, and where a slow pool of all the lease's
    // threads gives way.
    int palm_crowded_threads_ = 0;
    // Pool or share for each network that runs alone. Confined to the thread that calls
    // process(), as is all the tracking state.
    inference::PoolChoice palm_choice_;
    inference::PoolChoice landmark_choice_;
    // The palm search beside tracking: its share's pool, or palm_crowded_threads_.
    inference::PoolChoice palm_beside_choice_;
    // Runs the palm detector beside tracking; absent in the sequential order and for images.
    // Declared after the detectors, so that it is gone (its job waited for) before them.
    std::unique_ptr<inference::SideStream> detector_stream_;
    // Regions from the previous frame's landmarks, one per hand that passed.
    std::vector<NormalizedRect> tracked_;
    std::int64_t detector_runs_ = 0;
};

}  // namespace vantor::mediapipe
