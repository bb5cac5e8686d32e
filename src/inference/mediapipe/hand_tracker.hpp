#pragma once
// Hands in a video stream or in single images: palm detection finds new hands, the landmark
// model finds each hand's 21 points, and in a stream a hand's points give the region to look
// at in the next frame, so the detector runs only while hands are missing. No smoothing: each
// frame's landmarks are the model's own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "inference/mediapipe/hand_landmark_model.hpp"
#include "inference/mediapipe/hand_tracking.hpp"
#include "inference/mediapipe/ssd_detector.hpp"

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
    // Threads each network computes on, the calling thread included.
    int threads = 1;
};

class HandTracker : public HandTracking {
  public:
    // `model_folder` holds palm_detection_<lite|full>.tflite and hand_landmark_<lite|full>.tflite.
    // ValueError for options out of range (naming the option); FileNotFoundError naming a
    // missing model file.
    HandTracker(const std::filesystem::path& model_folder, const HandTrackerOptions& options);

    std::vector<TrackedHand> process(const cv::Mat& rgb_image) override;

    // Forgets the tracked hands: the next frame runs the detector.
    void reset();
    // How often the palm detector ran since construction.
    std::int64_t detector_runs() const { return detector_runs_; }
    const HandTrackerOptions& options() const { return options_; }

    static std::filesystem::path palm_model_file(const std::filesystem::path& model_folder,
                                                 HandModelComplexity complexity);
    static std::filesystem::path landmark_model_file(const std::filesystem::path& model_folder,
                                                     HandModelComplexity complexity);

  private:
    HandTrackerOptions options_;
    std::unique_ptr<SsdDetector> palm_detector_;
    std::unique_ptr<HandLandmarkModel> landmark_model_;
    // Regions from the previous frame's landmarks, one per hand that passed.
    std::vector<NormalizedRect> tracked_;
    std::int64_t detector_runs_ = 0;
};

}  // namespace vantor::mediapipe
