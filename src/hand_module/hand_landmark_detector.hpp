#pragma once
// Finds the hands in each camera frame and writes 16 named joints of each, its palm centre and
// a point off the palm along its normal under the hand's label ("Left" or "Right").

#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/module.hpp"
#include "inference/mediapipe/hand/hand_tracking.hpp"

namespace vantor {

class HandLandmarkDetector : public LandmarkDetector {
  public:
    // Reads "modules/hand/min_detection_confidence", "modules/hand/min_tracking_confidence" and
    // "modules/hand/max_num_hands", in that order, and builds a tracker for a video stream on
    // the full models under data_path()/ml_models/mediapipe/ (FileNotFoundError naming a
    // missing file), on threads leased from the process's inference thread budget.
    HandLandmarkDetector();
    // Uses `tracker` in place of the models.
    explicit HandLandmarkDetector(std::unique_ptr<mediapipe::HandTracking> tracker);

    // `image`: the mirrored 8-bit BGR camera frame, left unchanged. Hands are written in the
    // tracker's order, so of two hands with one label the later one's 18 landmarks remain.
    void get_raw_data(RawData& raw_data, const cv::Mat& image) override;

    // Landmark model index and name of the 16 joints, in the order they are written.
    const std::vector<std::pair<int, std::string>>& landmark_names() const {
        return landmark_names_;
    }

  private:
    void add_base_landmarks(RawData& raw_data, const std::string& bodypart_name,
                            const std::vector<mediapipe::Landmark>& landmarks) const;
    void add_derived_landmarks(RawData& raw_data, const std::string& bodypart_name) const;
    void add_palm_center(RawData& raw_data, const std::string& bodypart_name) const;
    void add_palm_normal(RawData& raw_data, const std::string& bodypart_name) const;

    std::unique_ptr<mediapipe::HandTracking> hands_;
    std::vector<std::pair<int, std::string>> landmark_names_;
    // Reused for every frame's colour conversion.
    cv::Mat rgb_;
};

}  // namespace vantor
