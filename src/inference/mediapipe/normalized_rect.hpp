#pragma once
// A rotated region of interest: centre and size normalised by the image's width and height,
// rotation in radians (positive turns the region's x axis from image-right towards image-down).

#include <vector>

#include "inference/mediapipe/detection.hpp"

namespace vantor::mediapipe {

struct NormalizedRect {
    double x_center = 0.0;
    double y_center = 0.0;
    double width = 0.0;
    double height = 0.0;
    double rotation = 0.0;
};

// Wraps an angle into [-pi, pi).
double normalize_radians(double angle);

// The rotation that turns the direction from `start` to `end` (normalised points of an
// image_width × image_height image, measured in pixels) into `target_angle` (radians, counted
// anticlockwise from image-right): an upright start-to-end vector gives 0 for a target of pi/2.
double rotation_between(Point2 start, Point2 end, double target_angle, int image_width,
                        int image_height);

// The detection's box as a rect, rotated by the keypoints `start_keypoint` → `end_keypoint`.
// IndexError when the detection lacks either keypoint.
NormalizedRect rect_from_detection(const Detection& detection, int start_keypoint, int end_keypoint,
                                   double target_angle, int image_width, int image_height);

struct RectTransformation {
    double scale_x = 1.0;
    double scale_y = 1.0;
    // Fractions of the rect's own width and height, along its rotated axes.
    double shift_x = 0.0;
    double shift_y = 0.0;
    // Make the rect square in pixels, on its longer side.
    bool square_long = false;
};

// Shift, then square, then scale; the rotation is kept.
NormalizedRect transform_rect(const NormalizedRect& rect, const RectTransformation& transformation,
                              int image_width, int image_height);

// Intersection over union of the rects' axis-aligned extents, rotation ignored.
double rect_iou(const NormalizedRect& a, const NormalizedRect& b);

// Takes the rects in order; each first removes every rect already taken whose IoU with it is
// above `min_iou`, then joins them. So of two overlapping rects the later one survives, and
// the result keeps the order of the survivors.
std::vector<NormalizedRect> merge_overlapping_rects(const std::vector<NormalizedRect>& rects,
                                                    double min_iou);

}  // namespace vantor::mediapipe
