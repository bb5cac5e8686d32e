#include "inference/mediapipe/hand/hand_roi.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "core/errors.hpp"

namespace vantor::mediapipe {

namespace {
constexpr int kHandLandmarkCount = HandLandmarkModel::kLandmarkCount;
// Wrist, thumb CMC/MCP/IP, and MCP + PIP of each finger: the joints that keep their place
// relative to the palm whatever the fingertips do.
constexpr int kStableLandmarks[] = {0, 1, 2, 3, 5, 6, 9, 10, 13, 14, 17, 18};
}  // namespace

NormalizedRect hand_rect_from_palm(const Detection& palm, int image_width, int image_height,
                                   const PalmModelOptions& options) {
    const NormalizedRect box =
        rect_from_detection(palm, options.wrist_keypoint, options.middle_knuckle_keypoint,
                            std::numbers::pi / 2, image_width, image_height);
    RectTransformation t;
    t.scale_x = t.scale_y = options.roi_scale;
    t.shift_y = options.roi_shift_y;
    t.square_long = true;
    return transform_rect(box, t, image_width, image_height);
}

NormalizedRect hand_rect_from_landmarks(const std::vector<Landmark>& landmarks, int image_width,
                                        int image_height, const HandLandmarkModelOptions& options) {
    if (landmarks.size() < kHandLandmarkCount) {
        throw ValueError(std::vector<std::string>{"A hand needs 21 landmarks, not ",
                                                  std::to_string(landmarks.size())});
    }
    const Landmark& wrist = landmarks[0];
    const Landmark& index = landmarks[5];
    const Landmark& middle = landmarks[9];
    const Landmark& ring = landmarks[13];
    const Point2 knuckles{((index.x + ring.x) / 2 + middle.x) / 2,
                          ((index.y + ring.y) / 2 + middle.y) / 2};
    const double rotation = rotation_between({wrist.x, wrist.y}, knuckles, std::numbers::pi / 2,
                                             image_width, image_height);

    // The reference pipeline starts its running maxima at the smallest positive float, so a
    // maximum never goes below it (this matters only for a hand wholly left of or above the
    // image); kept so tracking regions match.
    constexpr double kMaxStart = std::numeric_limits<float>::min();
    double left = std::numeric_limits<double>::max();
    double top = std::numeric_limits<double>::max();
    double right = kMaxStart;
    double bottom = kMaxStart;
    for (int i : kStableLandmarks) {
        left = std::min(left, landmarks[i].x);
        right = std::max(right, landmarks[i].x);
        top = std::min(top, landmarks[i].y);
        bottom = std::max(bottom, landmarks[i].y);
    }
    const double cx = (left + right) / 2;
    const double cy = (top + bottom) / 2;

    // The extent in the turned frame, in pixels, measured from the upright box's centre.
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    double min_x = std::numeric_limits<double>::max();
    double min_y = std::numeric_limits<double>::max();
    double max_x = kMaxStart;
    double max_y = kMaxStart;
    for (int i : kStableLandmarks) {
        const double vx = (landmarks[i].x - cx) * image_width;
        const double vy = (landmarks[i].y - cy) * image_height;
        const double rx = c * vx + s * vy;
        const double ry = -s * vx + c * vy;
        min_x = std::min(min_x, rx);
        max_x = std::max(max_x, rx);
        min_y = std::min(min_y, ry);
        max_y = std::max(max_y, ry);
    }
    const double mx = (min_x + max_x) / 2;
    const double my = (min_y + max_y) / 2;
    NormalizedRect rect;
    rect.x_center = (cx * image_width + c * mx - s * my) / image_width;
    rect.y_center = (cy * image_height + s * mx + c * my) / image_height;
    rect.width = (max_x - min_x) / image_width;
    rect.height = (max_y - min_y) / image_height;
    rect.rotation = rotation;

    RectTransformation t;
    t.scale_x = t.scale_y = options.roi_scale;
    t.shift_y = options.roi_shift_y;
    t.square_long = true;
    return transform_rect(rect, t, image_width, image_height);
}

}  // namespace vantor::mediapipe
