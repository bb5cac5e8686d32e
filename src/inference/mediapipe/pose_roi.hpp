#pragma once
// Where to look for a body: the region a pose detection or the previous frame's pose gives for
// the landmark model's crop. Both hand over two points: the centre of the hips and a point
// whose distance from it gives the body's size and whose direction gives its rotation.

#include "inference/mediapipe/detection.hpp"
#include "inference/mediapipe/normalized_rect.hpp"

namespace vantor::mediapipe {

// The region's side is this much more than twice the centre-to-size-point distance.
inline constexpr double kPoseRectScale = 1.25;

// The square (in pixels) rect centred on `center` with side 2·|scale_point − center| pixels,
// turned so that centre-to-size-point points up. Points normalised to an image_width ×
// image_height image. Not enlarged.
NormalizedRect pose_rect_from_alignment_points(Point2 center, Point2 scale_point, int image_width,
                                               int image_height);

// The alignment-point rect enlarged by kPoseRectScale on its longer side: the crop region.
NormalizedRect pose_crop_rect(Point2 center, Point2 scale_point, int image_width, int image_height);

// The crop region of a pose detection: its keypoints 0 (hips' centre) and 1 (size point).
// IndexError when the detection lacks them.
NormalizedRect pose_rect_from_detection(const Detection& detection, int image_width,
                                        int image_height);

}  // namespace vantor::mediapipe
