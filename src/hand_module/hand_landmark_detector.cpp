/*
 * Converts each BGR frame to RGB and runs the hand tracker on it. For every returned hand it
 * writes the 16 joints listed in landmark_names_, then two derived points, all under the hand's
 * label. The derived points read back the joints just written through RawData, so base landmarks
 * must be added before derived ones, and the palm centre before the palm normal. The RGB buffer is
 * a member, so one detector handles one frame at a time.
 */
#include "hand_module/hand_landmark_detector.hpp"

#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "data_path.hpp"
#include "inference/mediapipe/hand/hand_tracker.hpp"
#include "tools/settings.hpp"

namespace vantor {

namespace {

// Settings are read in the order written; static_image_mode false makes the tracker treat frames
// as a video stream.
std::unique_ptr<mediapipe::HandTracking> tracker_from_settings() {
    mediapipe::HandTrackerOptions options;
    options.min_detection_confidence = settings::number("modules/hand/min_detection_confidence");
    options.min_tracking_confidence = settings::number("modules/hand/min_tracking_confidence");
    options.max_num_hands = settings::whole_number("modules/hand/max_num_hands", 1);
    options.static_image_mode = false;
    options.model_complexity = mediapipe::HandModelComplexity::full;
    options.threads = mediapipe::HandTrackerOptions::kAutomaticThreads;
    return std::make_unique<mediapipe::HandTracker>(data_path() / "ml_models" / "mediapipe",
                                                    options);
}

// Requires exactly three coordinates, because cross, minus and plus index [0] to [2] without
// checks.
std::vector<double> get(const RawData& raw_data, const std::string& bodypart,
                        const std::string& name) {
    auto value = raw_data.get_landmark(bodypart, name);
    // Written by this detector just before; absent only through a fault here.
    if (!value || value->size() != 3) {
        throw RuntimeError(
            std::vector<std::string>{"Hand landmark missing: ", bodypart, " ", name});
    }
    return *value;
}

// The usual 3D cross product: (1,0,0) with (0,1,0) gives (0,0,1), and swapping the operands
// negates it.
std::vector<double> cross(const std::vector<double>& a, const std::vector<double>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::vector<double> minus(const std::vector<double>& a, const std::vector<double>& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

std::vector<double> plus(const std::vector<double>& a, const std::vector<double>& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

}  // namespace

HandLandmarkDetector::HandLandmarkDetector() : HandLandmarkDetector(tracker_from_settings()) {}

HandLandmarkDetector::HandLandmarkDetector(std::unique_ptr<mediapipe::HandTracking> tracker)
    : hands_(std::move(tracker)),
      landmark_names_{
          {4, "thumb_tip"},    {8, "index_tip"},      {12, "middle_tip"},  {16, "ring_tip"},
          {20, "pinky_tip"},   {2, "thumb_base"},     {5, "index_base"},   {9, "middle_base"},
          {13, "ring_base"},   {17, "pinky_base"},    {0, "wrist"},        {3, "thumb_upperj"},
          {7, "index_upperj"}, {11, "middle_upperj"}, {15, "ring_upperj"}, {19, "pinky_upperj"},
      } {
    // A null tracker is refused here, so get_raw_data can call hands_ without a check.
    if (!hands_) throw ValueError("A hand landmark detector needs a tracker");
}

void HandLandmarkDetector::get_raw_data(RawData& raw_data, const cv::Mat& image) {
    // The tracker takes RGB while the frame is BGR; converting into rgb_ leaves `image` untouched,
    // and OpenCV reuses rgb_'s memory when size and type match.
    cv::cvtColor(image, rgb_, cv::COLOR_BGR2RGB);
    const auto hands = hands_->process(rgb_);
    // With no hands returned, nothing is written.
    for (const auto& hand : hands) {
        add_base_landmarks(raw_data, hand.label, hand.landmarks);
        add_derived_landmarks(raw_data, hand.label);
    }
}

void HandLandmarkDetector::add_base_landmarks(
    RawData& raw_data, const std::string& bodypart_name,
    const std::vector<mediapipe::Landmark>& landmarks) const {
    for (const auto& [index, name] : landmark_names_) {
        // The largest index is 20, so a hand with fewer than 21 points throws. The joints before
        // the failing index are already written when IndexError leaves.
        if (index >= static_cast<int>(landmarks.size())) {
            throw IndexError(
                std::vector<std::string>{"Hand has no landmark ", std::to_string(index)});
        }
        const auto& p = landmarks[static_cast<std::size_t>(index)];
        raw_data.add_landmark(bodypart_name, name, std::vector<double>{p.x, p.y, p.z});
    }
}

void HandLandmarkDetector::add_derived_landmarks(RawData& raw_data,
                                                 const std::string& bodypart_name) const {
    add_palm_center(raw_data, bodypart_name);
    add_palm_normal(raw_data, bodypart_name);
}

void HandLandmarkDetector::add_palm_center(RawData& raw_data,
                                           const std::string& bodypart_name) const {
    // The midpoint of middle_base and wrist: (0.4,0.2,0) and (0.4,0.6,0) give (0.4,0.4,0).
    const auto middle_base = get(raw_data, bodypart_name, "middle_base");
    const auto wrist = get(raw_data, bodypart_name, "wrist");
    raw_data.add_landmark(
        bodypart_name, "palm_center",
        std::vector<double>{(middle_base[0] + wrist[0]) / 2.0, (middle_base[1] + wrist[1]) / 2.0,
                            (middle_base[2] + wrist[2]) / 2.0});
}

void HandLandmarkDetector::add_palm_normal(RawData& raw_data,
                                           const std::string& bodypart_name) const {
    const auto index_base = get(raw_data, bodypart_name, "index_base");
    const auto pinky_base = get(raw_data, bodypart_name, "pinky_base");
    const auto palm_center = get(raw_data, bodypart_name, "palm_center");
    // Both edges start at the palm centre, so their cross product is perpendicular to the palm
    // plane. It is not normalised: its length grows with the palm's size. Adding palm_center turns
    // the direction into a point off the palm.
    const auto to_index = minus(index_base, palm_center);
    const auto to_pinky = minus(pinky_base, palm_center);
    // The hands are mirror images: swapping the operands makes the normal leave the palm side
    // of either hand.
    if (bodypart_name == "Left") {
        raw_data.add_landmark(bodypart_name, "palm_normal",
                              plus(cross(to_index, to_pinky), palm_center));
    } else if (bodypart_name == "Right") {
        raw_data.add_landmark(bodypart_name, "palm_normal",
                              plus(cross(to_pinky, to_index), palm_center));
    }
}

}  // namespace vantor
