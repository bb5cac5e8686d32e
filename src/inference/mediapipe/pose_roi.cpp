/*
 * Builds the landmark model's crop region from two alignment points. The rect is square in pixels,
 * centred on the hips' centre, with a side of twice the centre-to-size-point distance, and rotated
 * so that direction points up. It is then enlarged by kPoseRectScale. A detection supplies the
 * points as its keypoints 0 and 1.
 */
#include "inference/mediapipe/pose_roi.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace vantor::mediapipe {

NormalizedRect pose_rect_from_alignment_points(Point2 center, Point2 scale_point, int image_width,
                                               int image_height) {
    // The distance is measured in pixels so the rect is square on a non-square frame. Example on
    // 640×480, with center (0.5, 0.5) and scale point (0.5, 0.25): dy = 120 px and side 240, so
    // width 0.375 and height 0.5.
    const double side = 2.0 * std::hypot((scale_point.x - center.x) * image_width,
                                         (scale_point.y - center.y) * image_height);
    NormalizedRect rect;
    rect.x_center = center.x;
    rect.y_center = center.y;
    rect.width = side / image_width;
    rect.height = side / image_height;
    // A scale point straight above the centre gives rotation 0.
    rect.rotation =
        rotation_between(center, scale_point, std::numbers::pi / 2, image_width, image_height);
    return rect;
}

NormalizedRect pose_crop_rect(Point2 center, Point2 scale_point, int image_width,
                              int image_height) {
    RectTransformation enlarge;
    // The rect is already square in pixels, so the longer side is either one. Example: 240 px
    // grows to 300 px.
    enlarge.scale_x = enlarge.scale_y = kPoseRectScale;
    enlarge.square_long = true;
    return transform_rect(
        pose_rect_from_alignment_points(center, scale_point, image_width, image_height), enlarge,
        image_width, image_height);
}

NormalizedRect pose_rect_from_detection(const Detection& detection, int image_width,
                                        int image_height) {
    // Keypoints beyond the first two are not read.
    if (detection.keypoints.size() < 2) {
        throw IndexError(std::vector<std::string>{"Pose detection has ",
                                                  std::to_string(detection.keypoints.size()),
                                                  " keypoints, needs 2"});
    }
    return pose_crop_rect(detection.keypoints[0], detection.keypoints[1], image_width,
                          image_height);
}

}  // namespace vantor::mediapipe
